// What a process must do before its application object so that package pages can be shown
// safely: the package scheme registered with the browser engine, WebRTC kept off the network and
// the OpenGL contexts shared (without that the engine crashes when it starts).
#pragma once

#include <QString>
#include <QStringList>

namespace package_viewing {

// The scheme package pages are served under; each shown folder gets a host of its own, so a
// package is its own origin and never a file:// page.
inline constexpr char kPackageScheme[] = "qelda-material";

// The engine switch that keeps WebRTC from sending anything that is not proxied (no UDP, so no
// STUN or TURN packets); we use no proxy.
inline constexpr char kWebRtcSwitch[] = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";

// Registers the package scheme, adds the WebRTC switch to QTWEBENGINE_CHROMIUM_FLAGS and sets
// Qt::AA_ShareOpenGLContexts. Call before the QApplication is made; calling it again does no harm.
// Called later (after the engine started) the scheme and the switch do not take.
void PrepareWebEngine();

// What the process failed to prepare, one line each; empty when it is ready for package pages.
QStringList MissingWebEnginePreparation();

// For code loaded after the application object (the viewer control): registers the scheme and
// adds the switch while the browser engine has not started yet, then says what is missing.
QStringList PrepareWebEngineLate();

}  // namespace package_viewing
