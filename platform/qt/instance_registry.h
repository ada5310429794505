// The per-user instance registry: how program instances find each other by their application
// title, bring each other to the front and ask each other to close. Each instance listens on a
// local socket named after its title in the user's private runtime folder ($XDG_RUNTIME_DIR, else
// the private temporary folder), never under a shared name in /tmp. A socket left behind by an
// instance that died answers no connection, so it is never taken for a live window and is
// replaced by the next instance that takes the title.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace platform {

// The folder of the instance sockets (mode 0700, created when missing); nullopt when it cannot be
// had privately.
std::optional<std::filesystem::path> InstanceSocketFolder();

// The socket path of an instance titled `title`.
std::optional<std::filesystem::path> InstanceSocketPath(const QString& title);

// The side of a running instance: listens under its title and answers requests on the event loop.
class InstanceListener : public QObject {
  Q_OBJECT
 public:
  struct Handlers {
    std::function<void()> raise;  // show the main window and bring it to the front
    // Close the main window; the answer is sent once this returns, so whatever the window does
    // while closing (its registry update) is done before the asking instance goes on.
    std::function<void()> close;
  };

  explicit InstanceListener(Handlers handlers, QObject* parent = nullptr);
  ~InstanceListener() override;

  // Starts listening under `title`, replacing a dead instance's socket. Stops listening under an
  // earlier title. False when a live instance already answers under the title or the socket
  // cannot be made.
  bool Listen(const QString& title);
  void StopListening();
  const QString& Title() const { return m_title; }

 private:
  void OnConnection();
  void OnRequest(QLocalSocket* socket);

  Handlers m_handlers;
  std::unique_ptr<QLocalServer> m_server;
  QString m_title;
};

// The side of an instance looking for others. Blocking calls with time limits: they need no event
// loop of their own.
class InstanceFinder {
 public:
  virtual ~InstanceFinder() = default;
  // True when a live instance answers under `title`.
  virtual bool Find(const QString& title) = 0;
  // Asks the instance to come to the front; false when none answered.
  virtual bool Raise(const QString& title) = 0;
  // Asks the instance to close and waits until it has closed its main window (or died). False
  // when no instance answered under the title.
  virtual bool CloseAndWait(const QString& title) = 0;
};

class LocalSocketInstanceFinder final : public InstanceFinder {
 public:
  // `closeWait` caps the wait for a window that is busy closing.
  explicit LocalSocketInstanceFinder(
      std::chrono::milliseconds closeWait = std::chrono::milliseconds(60000))
      : m_closeWait(closeWait) {}
  bool Find(const QString& title) override;
  bool Raise(const QString& title) override;
  bool CloseAndWait(const QString& title) override;

 private:
  std::chrono::milliseconds m_closeWait;
};

}  // namespace platform
