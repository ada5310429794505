// Package names relative to the hosting page: the page's folder keeps its letter case (names on
// servers and disks are case-sensitive), and a name never leads out of that folder.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>

namespace sorvane {

// The folder of an HTTP page: the address without query or fragment, up to and including its
// last '/' ("http://h/a/b.htm?x" gives "http://h/a/").
QString HttpPageFolder(const QString& pageAddress);

// The scheme, host and port of an HTTP page ("http://h:81/a/b.htm" gives "http://h:81").
QString HttpPageOrigin(const QString& pageAddress);

// The address of `name` on the HTTP page's server: beside the page, or from the server's root
// when it starts with one "/" ("/materials/x.pkg"); nullopt when the name is empty, names a
// drive, a scheme or another server ("//host/..."), or has a ".." part (also percent-encoded) or
// an encoded separator.
std::optional<QString> HttpPackageAddress(const QString& pageAddress, const QString& name);

// True when `address` is on the same server (scheme, host and port) as the page.
bool SameServer(const QString& pageAddress, const QString& address);

// The path of `name` beside the page on disk ("file:///..." or a plain path); nullopt when the
// page is not on disk, or when the name is absolute, empty or has a ".." part.
std::optional<std::filesystem::path> DiskPackagePath(const QString& pageAddress,
                                                     const QString& name);

}  // namespace sorvane
