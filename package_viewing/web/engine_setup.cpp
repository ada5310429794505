// Process set-up for the browser engine.
#include "package_viewing/web/engine_setup.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>

namespace package_viewing {
namespace {

constexpr char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

bool SchemeRegistered() {
  return QWebEngineUrlScheme::schemeByName(kPackageScheme).name() == kPackageScheme;
}

bool WebRtcSwitchSet() { return qgetenv(kFlagsVariable).contains(kWebRtcSwitch); }

void RegisterScheme() {
  if (SchemeRegistered()) return;
  QWebEngineUrlScheme scheme(kPackageScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure, so pages get what they get from a file (media, storage); CORS-enabled, so a page
  // may read its own files. Not local: a local scheme could load file:// resources.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void AddWebRtcSwitch() {
  if (WebRtcSwitchSet()) return;
  QByteArray flags = qgetenv(kFlagsVariable);
  if (!flags.isEmpty()) flags += ' ';
  qputenv(kFlagsVariable, flags + kWebRtcSwitch);
}

}  // namespace

void PrepareWebEngine() {
  RegisterScheme();
  AddWebRtcSwitch();
  if (QCoreApplication::instance() == nullptr)
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QStringList PrepareWebEngineLate() {
  if (!SchemeRegistered()) {
    RegisterScheme();
    // The scheme took, so the engine has not started and will read the switch.
    if (SchemeRegistered()) AddWebRtcSwitch();
  }
  return MissingWebEnginePreparation();
}

QStringList MissingWebEnginePreparation() {
  QStringList missing;
  if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
    missing << QStringLiteral(
        "Qt::AA_ShareOpenGLContexts was not set before the application object was made");
  if (!SchemeRegistered())
    missing << QStringLiteral(
                   "the URL scheme \"%1\" was not registered before the browser engine "
                   "started")
                   .arg(QLatin1String(kPackageScheme));
  if (!WebRtcSwitchSet())
    missing << QStringLiteral("%1 does not hold %2")
                   .arg(QLatin1String(kFlagsVariable), QLatin1String(kWebRtcSwitch));
  return missing;
}

}  // namespace package_viewing
