// The application's clipboard.
#include <QClipboard>
#include <QGuiApplication>

#include "platform/qt/qt_clipboard.h"

namespace platform {

// Each call fetches the application's clipboard anew, so this object holds no state of its own and
// needs a running QGuiApplication.
QString QtClipboard::Text() const { return QGuiApplication::clipboard()->text(); }

void QtClipboard::SetText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void QtClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

}  // namespace platform
