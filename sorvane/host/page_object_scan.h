// Finding the page's <object> elements that embed the control: a script run in the page lists
// each one whose classid is "clsid:" + the class identifier (without case, blanks around it
// ignored), with its PkgFileName parameter and its box in the page's viewport, and lays each one
// out as the replaced element it would be in a browser with the control (inline-block, sized
// by its width and height attributes, 300 x 150 without them). The reply is read here into plain
// values, so the rules are tested without a browser.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "platform/com/com_abi.h"
#include "sorvane/page_embedding.h"

namespace sorvane::host {

struct EmbeddedObject {
  std::optional<std::string> pkgFileName;  // UTF-8; nullopt without the parameter
  RECT rect{};                             // host widget pixels: viewport CSS pixels × zoom
  bool visible = false;                    // laid out with a non-empty box
};

struct ObjectScan {
  std::string pageAddress;              // the document's address as the page sees it
  std::vector<EmbeddedObject> objects;  // in document order
};

// The script for QWebEnginePage::runJavaScript; it returns a JSON text.
QString ObjectScanScript(const platform::com::CLSID& clsid);
// nullopt when the reply is not what the script returns (the page replaced a built-in or the
// scan ran on a page being torn down).
std::optional<ObjectScan> ParseObjectScan(const QString& reply, double zoomFactor);

}  // namespace sorvane::host
