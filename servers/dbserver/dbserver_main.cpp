// qelda_dbserver: the stand-in database server of the material library.
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "servers/dbserver/server_options.h"

// Exits with 2 when the options cannot be parsed, 0 after printing help, and 1 when building or
// starting the server throws.
int main(int argc, char** argv) {
  using namespace dbserver;
  std::string error;
  const std::optional<ServerOptions> options =
      ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv, error);
  if (!options) {
    std::fprintf(stderr, "qelda_dbserver: %s\n%s", error.c_str(), kServerUsage);
    return 2;
  }
  if (options->showHelp) {
    std::fputs(kServerUsage, stdout);
    return 0;
  }
  if (options->usesDemoAdminPassword) {
    std::fprintf(stderr,
                 "qelda_dbserver: warning: the administrator has the demo password; set %s "
                 "or --admin-password outside demos\n",
                 kAdminPasswordVariable);
  }

  // The signals are taken by sigwait below, never by a worker thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads created after this call inherit the blocked mask, so it must come before the server
  // exists; SIGINT and SIGTERM then stay pending until sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    SystemClock clock;
    SystemRandom random;
    ServerCore core(options->core, clock, random);
    TcpServer server(core, options->network);
    // Checked after the core is built, so an account created at start-up from the configured
    // password is already counted.
    if (!core.HasAccounts()) {
      // No account is built in: the first start says how to make the administrator.
      std::fprintf(stderr,
                   "qelda_dbserver: no accounts yet: to create the administrator \"admin\", start "
                   "once with its password (1 to 8 bytes) in %s or --admin-password, then take "
                   "it away again\n",
                   kAdminPasswordVariable);
    }
    server.Start();
    std::printf("qelda_dbserver: listening on %s:%u, database %s, log %s\n",
                options->network.address.c_str(), static_cast<unsigned>(server.Port()),
                options->core.databasePath.c_str(),
                (options->core.logFolder / kLogFileName).c_str());
    std::fflush(stdout);
    int received = 0;
    // The main thread blocks here until SIGINT or SIGTERM arrives, then stops the server and exits
    // with 0.
    sigwait(&stopSignals, &received);
    server.Stop();
    std::printf("qelda_dbserver: stopped on signal %d\n", received);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qelda_dbserver: %s\n", e.what());
    return 1;
  }
}
