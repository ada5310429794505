// Form tests: finding a window's widgets by their object names, pressing buttons and tool bar
// actions, and reading labels, as a user would, for the tests of every program's windows.
#pragma once

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace platform {

// The child of `window` named `name`; a test failure (and nullptr) when there is none.
template <typename T = QPushButton>
T* FindNamed(QWidget* window, const char* name) {
  T* const child = window->findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(child, nullptr) << "no " << name << " in " << window->objectName().toStdString();
  return child;
}

// Clicks the button named `name`, or triggers the action of that name (tool bars, menus).
inline void PressNamed(QWidget* window, const char* name) {
  if (auto* button = window->findChild<QPushButton*>(QString::fromUtf8(name))) {
    QTest::mouseClick(button, Qt::LeftButton);
    return;
  }
  QAction* const action = window->findChild<QAction*>(QString::fromUtf8(name));
  ASSERT_NE(action, nullptr) << "no button or action " << name << " in "
                             << window->objectName().toStdString();
  action->trigger();
}

// The text of the label named `name`.
inline QString LabelText(QWidget* window, const char* name) {
  const QLabel* const label = FindNamed<QLabel>(window, name);
  return label == nullptr ? QString() : label->text();
}

}  // namespace platform
