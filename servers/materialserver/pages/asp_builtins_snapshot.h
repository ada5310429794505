// The built-in objects of a script engine as a page found them. An engine is kept for the next
// page only when its built-ins still match what they were when it was made, so nothing one page
// puts into them (a method on a prototype, a replaced function, a value on the global object) can
// reach a later page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QJSEngine;

namespace materialserver::pages {

// Records every object reachable from the global object and from the engine's own table of
// intrinsics (which also holds those reachable only through internal slots, such as the array
// iterator's prototype): each one's shape (its property names, attributes, prototype and
// extensibility) and the raw value of each of its property and element cells.
class BuiltinsSnapshot {
 public:
  // Taken on the engine's thread while no script runs; `engine` outlives the snapshot.
  explicit BuiltinsSnapshot(QJSEngine& engine);

  // Whether every recorded object still has its shape and its values. On the engine's thread
  // while no script runs. Objects are compared in the order they were found, each after the one
  // that holds it, and the comparison stops at the first difference, so an object a page cut
  // loose (and the collector may have freed) is never read.
  bool Matches() const;

  // Whether the global object still has its shape: the same properties, all of them as they were
  // made (no setter where there was a plain value). Cheap; values are not compared.
  bool GlobalShapeMatches() const;

  size_t ObjectCount() const { return m_objects.size(); }

 private:
  // What an object's shape says, kept so that a shape that has gone need not be read.
  struct Shape {
    const void* shape;
    const void* vtable;
    const void* prototype;
    uint32_t size;  // property cells
    uint8_t flags;
  };
  struct ObjectRecord {
    const void* object;
    Shape shape;
    const void* elements;  // the element storage, null when there is none
    uint32_t firstValue;   // into m_values: the property cells, then the element cells
    uint32_t elementCount;
  };
  static Shape ShapeOf(const void* item);
  static bool SameShape(const void* item, const Shape& recorded);

  QJSEngine& m_engine;
  std::vector<uint64_t> m_intrinsics;  // the engine's table and its global object, raw
  Shape m_global{};
  std::vector<ObjectRecord> m_objects;
  std::vector<uint64_t> m_values;
};

}  // namespace materialserver::pages
