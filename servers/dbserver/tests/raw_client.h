// A raw client for tests: sends request bytes over TCP and collects the reply until the server
// closes the connection.
#pragma once

#include <cstdint>
#include <string>

namespace dbserver::testing {

// A loopback address 127.a.b.c of this test's own, from `seed` (printed by the caller).
std::string RandomLoopbackAddress(uint32_t seed);

// A connected socket to address:port, from the loopback address `source` when it is given.
// Throws std::runtime_error if it cannot connect.
int Connect(const std::string& address, uint16_t port, const std::string& source = {});

// True while the server has neither closed nor reset the connection (nothing waits).
bool IsOpen(int fd);

// Connects to address:port (from `source` when given), sends `request` (in pieces of `chunk`
// bytes when non-zero), ends its side of the connection and returns every byte that arrives until
// the server closes. Throws std::runtime_error if it cannot connect.
std::string Exchange(const std::string& address, uint16_t port, const std::string& request,
                     size_t chunk = 0, const std::string& source = {});

}  // namespace dbserver::testing
