// The command line of qelda_dbserver and the environment settings it reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "servers/dbserver/server_core.h"
#include "servers/dbserver/tcp_server.h"

namespace dbserver {

inline constexpr const char* kAdminPasswordVariable = "QELDA_DBSERVER_ADMIN_PASSWORD";
inline constexpr const char* kDemoPasswordVariable = "QELDA_DBSERVER_DEMO_PASSWORD";
// Defaults for the demo only; a real installation sets its own (option or environment).
inline constexpr const char* kDemoAdminPassword = "admin123";
inline constexpr const char* kDemoUserPassword = "qelda";

struct ServerOptions {
  CoreSettings core;
  NetworkSettings network;
  bool usesDemoAdminPassword = false;
  bool showHelp = false;
};

// Parses the arguments (without the program name). On a mistake returns nullopt and puts the
// reason in `error`. `getEnv` reads the environment (a fake in tests).
std::optional<ServerOptions> ParseServerOptions(
    const std::vector<std::string>& args, const std::function<const char*(const char*)>& getEnv,
    std::string& error);

extern const char* const kServerUsage;

}  // namespace dbserver
