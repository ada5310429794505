// Walking and comparing the engine's built-in objects. The walk reads the engine's heap through
// its private headers; the tests check, page against page, that every kind of change a script can
// make to the built-ins is seen.
#include "servers/materialserver/pages/asp_builtins_snapshot.h"

#include <private/qv4arraydata_p.h>
#include <private/qv4context_p.h>
#include <private/qv4engine_p.h>
#include <private/qv4object_p.h>
#include <QJSEngine>

#include <unordered_set>

namespace materialserver::pages {
namespace {

using QV4::ExecutionEngine;
using QV4::Value;
namespace Heap = QV4::Heap;

const QV4::VTable* VTableOf(const Heap::Base* item) { return item->internalClass->vtable; }

// Calls `visit` with each value cell of `item` that a script can change: an object's properties
// (an accessor fills two cells, its getter and its setter), or a context's outer context,
// activation object and, for a function or block context, its locals.
template <typename Visit>
void ForEachCell(const Heap::Base* item, Visit&& visit) {
  const QV4::VTable* vtable = VTableOf(item);
  if (vtable->isObject) {
    const auto* object = static_cast<const Heap::Object*>(item);
    for (uint i = 0; i < object->internalClass->size; ++i) visit(*object->propertyData(i));
  } else if (vtable->isExecutionContext) {
    const auto* context = static_cast<const Heap::ExecutionContext*>(item);
    // outer and activation are the first two words of the context's data (the engine asserts it).
    const auto* data = reinterpret_cast<const Value*>(&context->outer);
    visit(data[0]);
    visit(data[1]);
    if (context->type == Heap::ExecutionContext::Type_CallContext ||
        context->type == Heap::ExecutionContext::Type_BlockContext) {
      const auto* call = static_cast<const Heap::CallContext*>(context);
      for (uint i = 0; i < call->locals.size; ++i) visit(call->locals.values[i]);
    }
  }
}

// An object's elements (indexed properties), whatever their kind, are one array of `alloc` cells.
const Heap::ArrayData* ElementsOf(const Heap::Base* item) {
  return VTableOf(item)->isObject ? static_cast<const Heap::Object*>(item)->arrayData.get()
                                  : nullptr;
}
uint32_t ElementCount(const Heap::ArrayData* elements) {
  return elements == nullptr ? 0 : elements->values.alloc;
}

const Heap::Base* HeldItem(const Value& value) {
  if (!value.isManaged()) return nullptr;
  const Heap::Base* item = value.heapObject();
  const QV4::VTable* vtable = VTableOf(item);
  return vtable->isObject || vtable->isExecutionContext ? item : nullptr;
}

const Heap::Object* PrototypeOf(const Heap::Base* item) {
  return VTableOf(item)->isObject ? static_cast<const Heap::Object*>(item)->prototype() : nullptr;
}

}  // namespace

BuiltinsSnapshot::Shape BuiltinsSnapshot::ShapeOf(const void* item) {
  const Heap::InternalClass* shape = static_cast<const Heap::Base*>(item)->internalClass.get();
  return {shape, shape->vtable, shape->prototype, shape->size, shape->flags};
}

bool BuiltinsSnapshot::SameShape(const void* item, const Shape& recorded) {
  const Heap::InternalClass* now = static_cast<const Heap::Base*>(item)->internalClass.get();
  if (now == recorded.shape) return true;
  // The engine gives an object a shape of its own the first time it serves as a prototype (a
  // page's first array marks Array.prototype so). That one step changes nothing a script sees.
  // The recorded shape is only compared, never read: after other changes it may be gone.
  constexpr uint8_t kUsedAsPrototype = Heap::InternalClass::UsedAsProto;
  return now->parent == recorded.shape && (recorded.flags & kUsedAsPrototype) == 0 &&
         now->flags == (recorded.flags | kUsedAsPrototype) && now->vtable == recorded.vtable &&
         now->prototype == recorded.prototype && now->size == recorded.size;
}

BuiltinsSnapshot::BuiltinsSnapshot(QJSEngine& engine) : m_engine(engine) {
  ExecutionEngine* const v4 = engine.handle();
  std::vector<const Heap::Base*> found;
  std::unordered_set<const Heap::Base*> seen;
  const auto see = [&](const Heap::Base* item) {
    if (item != nullptr && seen.insert(item).second) found.push_back(item);
  };
  for (int i = 0; i < ExecutionEngine::NJSObjects; ++i) {
    m_intrinsics.push_back(v4->jsObjects[i].rawValue());
    see(HeldItem(v4->jsObjects[i]));
  }
  m_intrinsics.push_back(v4->globalObject->asReturnedValue());
  m_global = ShapeOf(v4->globalObject->d());
  see(v4->globalObject->d());
  // Breadth first: an object is recorded after the one through which it was found.
  for (size_t next = 0; next < found.size(); ++next) {
    const Heap::Base* item = found[next];
    const Heap::ArrayData* elements = ElementsOf(item);
    ObjectRecord record{item, ShapeOf(item), elements, static_cast<uint32_t>(m_values.size()),
                        ElementCount(elements)};
    ForEachCell(item, [&](const Value& cell) {
      m_values.push_back(cell.rawValue());
      see(HeldItem(cell));
    });
    for (uint32_t i = 0; i < record.elementCount; ++i) {
      m_values.push_back(elements->values.values[i].rawValue());
      see(HeldItem(elements->values.values[i]));
    }
    see(PrototypeOf(item));  // held by the shape, not by a cell
    m_objects.push_back(record);
  }
}

bool BuiltinsSnapshot::GlobalShapeMatches() const {
  const ExecutionEngine* const v4 = m_engine.handle();
  return v4->globalObject->asReturnedValue() == m_intrinsics.back() &&
         SameShape(v4->globalObject->d(), m_global);
}

bool BuiltinsSnapshot::Matches() const {
  const ExecutionEngine* const v4 = m_engine.handle();
  for (int i = 0; i < ExecutionEngine::NJSObjects; ++i)
    if (v4->jsObjects[i].rawValue() != m_intrinsics[static_cast<size_t>(i)]) return false;
  if (v4->globalObject->asReturnedValue() != m_intrinsics.back()) return false;
  for (const ObjectRecord& record : m_objects) {
    // The same shape means the same property names, attributes and prototype, so the same cells.
    if (!SameShape(record.object, record.shape)) return false;
    const Heap::ArrayData* elements = ElementsOf(static_cast<const Heap::Base*>(record.object));
    if (elements != record.elements || ElementCount(elements) != record.elementCount) return false;
    const uint64_t* expected = m_values.data() + record.firstValue;
    bool same = true;
    ForEachCell(static_cast<const Heap::Base*>(record.object),
                [&](const Value& cell) { same = same && cell.rawValue() == *expected++; });
    for (uint32_t i = 0; same && i < record.elementCount; ++i)
      same = elements->values.values[i].rawValue() == *expected++;
    if (!same) return false;
  }
  return true;
}

}  // namespace materialserver::pages
