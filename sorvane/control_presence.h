// Which viewer controls of this user are alive, in any process: each control listens in the
// instance registry under a title of its own ("TSorvanx <process>.<number>"), and a new control
// is the first one when no other control answers; controls of its own process are known without
// asking.
#pragma once

#include <QString>

#include <memory>

#include "platform/qt/instance_registry.h"

namespace sorvane {

inline const QString kControlTitlePrefix = QStringLiteral("TSorvanx ");

// The titles of the controls whose sockets lie in the instance folder, live or not.
std::vector<QString> ListedControlTitles();

// True when a control other than `ownTitle` is alive: announced in this process (known without
// asking), or answering from another process.
bool AnyOtherLiveControl(platform::InstanceFinder& finder, const QString& ownTitle);

// This control's entry in the instance registry, for its lifetime.
class ControlPresence {
 public:
  ControlPresence();
  ~ControlPresence();
  ControlPresence(const ControlPresence&) = delete;
  ControlPresence& operator=(const ControlPresence&) = delete;
  const QString& Title() const { return m_title; }
  // Starts answering under the title. False when the registry cannot be used.
  bool Announce();

 private:
  QString m_title;
  std::unique_ptr<platform::InstanceListener> m_listener;
};

}  // namespace sorvane
