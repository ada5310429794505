// The scan script and the reading of its reply.
#include "sorvane/host/page_object_scan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "platform/com/guid_text.h"

namespace sorvane::host {
namespace {

// Only the direct <param> children count: a nested <object> has its own parameters.
constexpr char kScript[] = R"JS((function (classId) {
  var found = [];
  var objects = document.getElementsByTagName('object');
  for (var i = 0; i < objects.length; ++i) {
    var element = objects[i];
    if ((element.getAttribute('classid') || '').trim().toLowerCase() !== classId) continue;
    if (!element.hasAttribute('data-pagehost')) {
      element.setAttribute('data-pagehost', '');
      var size = function (value, fallback) {
        if (value === null || value.trim() === '') return fallback;
        return /^\s*\d+(\.\d+)?\s*$/.test(value) ? value.trim() + 'px' : value.trim();
      };
      if (getComputedStyle(element).display === 'inline') element.style.display = 'inline-block';
      element.style.overflow = 'hidden';
      element.style.verticalAlign = 'bottom';
      element.style.width = size(element.getAttribute('width'), '300px');
      element.style.height = size(element.getAttribute('height'), '150px');
    }
    var pkg = null;
    for (var c = 0; c < element.children.length; ++c) {
      var child = element.children[c];
      if (child.tagName === 'PARAM' &&
          (child.getAttribute('name') || '').trim().toLowerCase() === 'pkgfilename') {
        pkg = child.getAttribute('value') || '';
        break;
      }
    }
    var box = element.getBoundingClientRect();
    var style = getComputedStyle(element);
    found.push({pkg: pkg, left: box.left, top: box.top, width: box.width, height: box.height,
                visible: style.visibility !== 'hidden' && style.display !== 'none' &&
                         box.width > 0 && box.height > 0});
  }
  return JSON.stringify({address: document.location.href, objects: found});
})(%1))JS";

// Rounds to the nearest whole pixel, halves away from zero: 100 CSS pixels at zoom 1.25 give 125,
// and 10.5 at zoom 1.0 give 11.
platform::com::LONG Pixels(double cssPixels, double zoomFactor) {
  return static_cast<platform::com::LONG>(std::lround(cssPixels * zoomFactor));
}

}  // namespace

// Builds the literal the script compares each classid attribute against. The braced text loses its
// braces, gains the clsid: prefix and is lowercased, since the script lowercases and trims each
// attribute before comparing. The result, in single quotes, replaces %1 as the function's
// argument.
QString ObjectScanScript(const platform::com::CLSID& clsid) {
  std::string text = platform::com::GuidToString(clsid);  // "{...}"
  text = "clsid:" + text.substr(1, text.size() - 2);
  const QString classId = QString::fromStdString(text).toLower();
  return QString::fromLatin1(kScript).arg(QLatin1Char('\'') + classId + QLatin1Char('\''));
}

// One malformed part rejects the whole reply, so a half-read list never reaches the caller. Fields
// missing inside an entry read as zero, or as false for visible.
std::optional<ObjectScan> ParseObjectScan(const QString& reply, double zoomFactor) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject root = document.object();
  if (!root.value(QStringLiteral("address")).isString() ||
      !root.value(QStringLiteral("objects")).isArray())
    return std::nullopt;
  ObjectScan scan;
  scan.pageAddress = root.value(QStringLiteral("address")).toString().toStdString();
  // Entries keep the script's document order, which the window relies on to pair the nth object
  // with the nth control.
  for (const QJsonValue& value : root.value(QStringLiteral("objects")).toArray()) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject item = value.toObject();
    EmbeddedObject object;
    // A null pkg (no param) leaves nullopt, while an empty value attribute gives an empty string,
    // so the two cases stay apart.
    const QJsonValue pkg = item.value(QStringLiteral("pkg"));
    if (pkg.isString()) object.pkgFileName = pkg.toString().toStdString();
    const double left = item.value(QStringLiteral("left")).toDouble();
    const double top = item.value(QStringLiteral("top")).toDouble();
    // Negative sizes are clamped to zero, so after rounding right is never less than left and
    // bottom never less than top.
    const double width = std::max(0.0, item.value(QStringLiteral("width")).toDouble());
    const double height = std::max(0.0, item.value(QStringLiteral("height")).toDouble());
    // Each edge is rounded on its own rather than the size: left 0.4 and width 1.2 at zoom 1 give
    // left 0 and right 2, a box two pixels wide.
    object.rect = {Pixels(left, zoomFactor), Pixels(top, zoomFactor),
                   Pixels(left + width, zoomFactor), Pixels(top + height, zoomFactor)};
    object.visible = item.value(QStringLiteral("visible")).toBool();
    scan.objects.push_back(std::move(object));
  }
  return scan;
}

}  // namespace sorvane::host
