// qelda_materialserver: the stand-in material web server, and the commands that fill it.
#include <pthread.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/core/user_folders.h"
#ifdef QELDA_MATERIALSERVER_PAGES
#include <QCoreApplication>

#include "platform/com/loader.h"
#include "servers/materialserver/pages/asp_page_host.h"
#endif
#include "servers/materialserver/http/material_http_server.h"
#include "servers/materialserver/http/server_command_line.h"
#include "servers/materialserver/network_folder/collect_service.h"
#include "servers/materialserver/network_folder/demo_seed.h"
#include "servers/materialserver/package_web/package_view.h"
#include "servers/support/clock.h"

namespace {

namespace fs = std::filesystem;
using namespace materialserver;

constexpr const char* kProgram = "qelda_materialserver";

// Returns 1, which main hands back as the exit status; a bad command line exits with 2 instead.
int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return 1;
}

// The first line of standard input, without echo when it is a terminal.
std::string ReadPasswordLine() {
  const bool terminal = isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    std::fputs("Password: ", stderr);
    // The terminal settings are saved before echo is turned off, so they can be put back after the
    // line is read.
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
  }
  // A line ending in CR LF, as from a file written on another system, would otherwise keep the CR
  // in the password.
  if (password.ends_with('\r')) password.pop_back();
  return password;
}

// The demo tree shipped with the program (built beside it, or installed under share/).
std::optional<fs::path> DemoFiles() {
  const std::optional<fs::path> data = platform::InstalledDataFolder("materialserver");
  std::error_code error;
  // Without a data folder holding the served subfolder, nullopt is passed on to the demo seeding.
  if (!data || !fs::is_directory(*data / kServedFolderName, error)) return std::nullopt;
  return *data / kServedFolderName;
}

#ifdef QELDA_MATERIALSERVER_PAGES
// The demo pages create Pelloq.connection and Pelloq.recordset: the component beside the program
// is registered when its classes are not, or point at a module that is gone.
void RegisterPelloqIfNeeded() {
  namespace com = platform::com;
  // The registration is kept only when the ProgID resolves, has an in-process server and that
  // module file exists; otherwise the module is registered again.
  com::CLSID clsid{};
  fs::path registered;
  std::error_code error;
  if (com::SUCCEEDED(com::ClsidFromProgId("Pelloq.connection", &clsid)) &&
      com::SUCCEEDED(com::FindInprocServer(clsid, &registered)) && fs::exists(registered, error))
    return;
  // The module is looked for in ../lib beside the program's folder; when it is absent, only a
  // warning is printed and serving goes on.
  const fs::path module = platform::ProgramFolder() / ".." / "lib" / "libpelloq.so";
  if (!fs::exists(module, error)) {
    std::fprintf(stderr, "%s: warning: %s not found; pages cannot create Pelloq objects\n",
                 kProgram, module.c_str());
    return;
  }
  std::string why;
  if (com::FAILED(com::CallRegisterServer(fs::canonical(module, error), &why)))
    std::fprintf(stderr, "%s: warning: registering %s failed: %s\n", kProgram, module.c_str(),
                 why.c_str());
}
#endif

// Each client connection is a descriptor: the usual soft limit of 1024 would turn clients away
// long before the server is busy.
void RaiseDescriptorLimit() {
  constexpr rlim_t kWanted = 65536;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= kWanted) return;
  // The soft limit is raised to 65536 or to the hard limit if that is lower; the hard limit itself
  // is never changed. Failures are ignored.
  files.rlim_cur = files.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, files.rlim_max);
  setrlimit(RLIMIT_NOFILE, &files);
}

int Serve(const ServerCommandLine& line) {
  const fs::path folder = line.folder;
  const fs::path database = folder / kDatabaseFileName;
  std::error_code error;
  // Creating the served folder also creates the server folder itself, before the database is
  // opened inside it.
  fs::create_directories(folder / kServedFolderName, error);
  if (error)
    return Fail("cannot make " + (folder / kServedFolderName).string() + ": " + error.message());
  // Checked before the store is opened, so the demo is seeded only when no database file existed
  // as this run began.
  const bool newDatabase = !fs::exists(database, error);

  server_support::SystemClock clock;
  server_support::SystemRandom random;
  FavouritesStore store(database);
  if (line.demo && newDatabase && store.HasNoUsers()) {
    // The password comes from --demo-password first, then a non-empty environment variable, and
    // only then the built-in default, which prints a warning.
    std::string password = kDefaultDemoPassword;
    if (line.demoPassword) {
      password = *line.demoPassword;
    } else if (const char* fromEnvironment = std::getenv(kDemoPasswordVariable);
               fromEnvironment != nullptr && *fromEnvironment != '\0') {
      password = fromEnvironment;
    } else {
      std::fprintf(stderr,
                   "%s: warning: the demo user %s has the password \"%s\"; set %s or "
                   "--demo-password outside demos\n",
                   kProgram, kDemoUser, kDefaultDemoPassword, kDemoPasswordVariable);
    }
    try {
      for (const std::string& warning :
           SeedDemo(store, password, DemoFiles(), folder / kServedFolderName, random)) {
        std::fprintf(stderr, "%s: warning: %s\n", kProgram, warning.c_str());
      }
    } catch (const std::exception& e) {
      fs::remove(database, error);  // a half-seeded demo would never be seeded again
      return Fail(std::string("seeding the demo failed: ") + e.what());
    }
  }

  // The signals are taken by sigwait below, never by a worker thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The mask is set before any server thread starts, since new threads inherit it; SIGINT and
  // SIGTERM then stay pending until sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  LoginSessions sessions(clock);
  server_support::LoginThrottle throttle(clock);
  CollectService collect(store, sessions, throttle);
  std::mutex logMutex;
  // The log can be called from several threads. The mutex keeps lines whole, and the flush makes
  // each one show at once when stdout is a pipe.
  const auto log = [&logMutex](const std::string& text) {
    const std::lock_guard lock(logMutex);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  };
  PackageLibraryGate library;
  // The cache size is turned into bytes by shifting: 64 MB << 20 gives 67108864.
  ViewCache viewCache(
      folder / kViewCacheFolderName, line.viewCacheMb << 20,
      [&library](const fs::path& package, const fs::path& into, std::string& message) {
        return library.UnpackAll(package, into, message);
      },
      log);
  PackageCatalog catalog(folder / kServedFolderName, folder / kViewCacheFolderName, library);
  PackageView view(folder / kServedFolderName, viewCache, catalog);
  MaterialHttpServer server(collect, folder / kServedFolderName, log, &view);
#ifdef QELDA_MATERIALSERVER_PAGES
  RegisterPelloqIfNeeded();
  pages::PageHostOptions pageOptions;
  pageOptions.limits.timeLimit = std::chrono::seconds(line.pageTimeLimitSeconds);
  // Widening to uint64_t before the shift keeps a large value from overflowing: 4096 MB << 20 is
  // 2^32, past 32 bits.
  pageOptions.limits.heapLimitBytes = uint64_t{line.pageMemoryMegabytes} << 20;
  pageOptions.application["DatabaseServer"] = line.databaseServer;
  pageOptions.siteFolder = folder / kServedFolderName;
  pages::PageHost pageHost(pageOptions);
  // The runner holds pageHost by reference; server.Stop() runs before Serve returns.
  server.SetPageRunner([&pageHost](const PageRequest& request, const fs::path& file) {
    return pageHost.Run(request, file);
  });
#endif
  if (store.HasNoUsers()) {
    // No account is built in: the administrator adds the first.
    std::fprintf(stderr,
                 "%s: no users yet: add the first with `%s add-user %s NAME` (as the user this "
                 "server runs as; the password is read from standard input)\n",
                 kProgram, kProgram, folder.c_str());
  }
  // Raised before Start, so every accepted connection counts against the higher limit.
  RaiseDescriptorLimit();
  if (!server.Start(line.address, line.port))
    return Fail("cannot listen on " + line.address + ":" + std::to_string(line.port));
  // A colon can only be part of an IPv6 literal, which a URL must bracket: "::1" is shown as
  // "[::1]:8080".
  const bool ipv6 = line.address.find(':') != std::string::npos;
  const std::string where =
      (ipv6 ? "[" + line.address + "]" : line.address) + ":" + std::to_string(server.Port());
  std::printf("%s: listening on http://%s/ (folder %s)\n", kProgram, where.c_str(), folder.c_str());
  std::fflush(stdout);
  int received = 0;
  // Blocks the main thread until SIGINT or SIGTERM arrives; received holds the signal's number for
  // the final message.
  sigwait(&stopSignals, &received);
  server.Stop();
  std::printf("%s: stopped on signal %d\n", kProgram, received);
  return 0;
}

// The commands that change or show a folder's favourites.
int Edit(const ServerCommandLine& line) {
  const fs::path database = fs::path(line.folder) / kDatabaseFileName;
  std::error_code error;
  // Editing never creates a database; only serving does.
  if (!fs::exists(database, error))
    return Fail("no favourites database in " + line.folder + " (start the server there once)");
  FavouritesStore store(database);
  try {
    switch (line.command) {
      case ServerCommand::kAddUser: {
        const std::string password = ReadPasswordLine();
        // An empty line is refused before the user is added.
        if (password.empty()) return Fail("the password is empty");
        server_support::SystemRandom random;
        store.AddUser(line.name, password, random);
        break;
      }
      case ServerCommand::kAddFolder:
        store.AddFolder(line.user, line.inFolder, line.name);
        break;
      case ServerCommand::kAddMaterial:
        store.AddMaterial(line.user, line.inFolder, line.name, line.location);
        break;
      case ServerCommand::kList: {
        const std::optional<int64_t> userId = store.FindUser(line.user);
        if (!userId) return Fail("no user " + line.user);
        const auto entries = store.List(*userId, line.inFolder);
        // Each entry prints as "folder" or "material", the latter with its location.
        if (!entries) return Fail("user " + line.user + " has no folder " + *line.inFolder);
        for (const ListingEntry& entry : *entries) {
          if (entry.kind == ListingEntry::Kind::kFolder) {
            std::printf("folder    %s\n", entry.name.c_str());
          } else {
            std::printf("material  %s  %s\n", entry.name.c_str(), entry.location.c_str());
          }
        }
        break;
      }
      default:
        break;
    }
  } catch (const StoreError& e) {
    return Fail(e.what());
  }
  return 0;
}

}  // namespace

// Exit status: 0 on success, 1 from Fail or any escaping exception, 2 for a command line that does
// not parse.
int main(int argc, char** argv) {
#ifdef QELDA_MATERIALSERVER_PAGES
  // The pages' script engines run on the server's worker threads and need an application object.
  QCoreApplication application(argc, argv);
#endif
  std::string error;
  const std::optional<ServerCommandLine> line =
      ParseServerCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!line) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, error.c_str(), kServerUsage);
    return 2;
  }
  try {
    switch (line->command) {
      case ServerCommand::kHelp:
        std::fputs(kServerUsage, stdout);
        return 0;
      case ServerCommand::kServe:
        return Serve(*line);
      default:
        return Edit(*line);
    }
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
