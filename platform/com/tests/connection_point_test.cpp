// Connection points: advise, unadvise, firing to sinks, enumeration and reference counts.
#include "platform/com/connection_point.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/tests/com_test_support.h"
#include "platform/com/tests/test_objects.h"

namespace platform::com::test {
namespace {

// Adopts the single reference that Create returned without adding another; the static_cast back
// from INotifierEvents* gives access to the recording fields.
ComPtr<RecordingSink> MakeSink() {
  INotifierEvents* sink = nullptr;
  EXPECT_EQ(RecordingSink::Create(nullptr, INotifierEvents::kIid, reinterpret_cast<void**>(&sink)),
            S_OK);
  return ComPtr<RecordingSink>::Adopt(static_cast<RecordingSink*>(sink));
}

class ConnectionPoints : public ComTest {
 protected:
  // Each test gets a fresh notifier and its connection point, created after the base class records
  // the live count.
  void SetUp() override {
    ComTest::SetUp();
    ASSERT_EQ(Notifier::Create(nullptr, INotifier::kIid, m_notifier.ReceiveVoid()), S_OK);
    ComPtr<IConnectionPointContainer> container = m_notifier.As<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ASSERT_EQ(container->FindConnectionPoint(DIID_INotifierEvents, m_point.Receive()), S_OK);
  }
  // Both pointers must be reset before the base TearDown counts live objects; otherwise the
  // fixture's own references would be reported as leaks.
  void TearDown() override {
    m_point.Reset();
    m_notifier.Reset();
    ComTest::TearDown();
  }

  ComPtr<INotifier> m_notifier;
  ComPtr<IConnectionPoint> m_point;
};

TEST_F(ConnectionPoints, FindsOnlyItsSourceInterfaces) {
  ComPtr<IConnectionPointContainer> container = m_notifier.As<IConnectionPointContainer>();
  ComPtr<IConnectionPoint> none;
  // Only outgoing interfaces have connection points; the notifier's own INotifier is not one of
  // them, and the out pointer stays null.
  EXPECT_EQ(container->FindConnectionPoint(INotifier::kIid, none.Receive()),
            CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(none);
  IID source{};
  ASSERT_EQ(m_point->GetConnectionInterface(&source), S_OK);
  EXPECT_EQ(source, DIID_INotifierEvents);
  ComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(m_point->GetConnectionPointContainer(back.Receive()), S_OK);
  // The point leads back to the same container object.
  EXPECT_EQ(back.Get(), container.Get());

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.Receive()), S_OK);
  IConnectionPoint* fetched[2] = {};
  ULONG count = 0;
  // Asking for two when only one point exists: Next returns S_FALSE with a count of 1, and the
  // fetched pointer carries a reference that is released below.
  EXPECT_EQ(points->Next(2, fetched, &count), S_FALSE);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(fetched[0], m_point.Get());
  fetched[0]->Release();
}

TEST_F(ConnectionPoints, FiresToEverySinkUntilUnadvised) {
  ComPtr<RecordingSink> first = MakeSink();
  ComPtr<RecordingSink> second = MakeSink();
  DWORD firstCookie = 0, secondCookie = 0;
  ASSERT_EQ(m_point->Advise(static_cast<INotifierEvents*>(first.Get()), &firstCookie), S_OK);
  ASSERT_EQ(m_point->Advise(static_cast<INotifierEvents*>(second.Get()), &secondCookie), S_OK);
  // Cookies are never 0, and each connection gets its own.
  EXPECT_NE(firstCookie, 0u);
  EXPECT_NE(firstCookie, secondCookie);

  // Fired through the object's own method, driven by name as a script would.
  ComPtr<IDispatch> dispatch = m_notifier.As<IDispatch>();
  Variant times = Variant::I4(3);
  // One call with 3 fires a single event carrying 3 to each advised sink.
  ASSERT_EQ(InvokeByName(dispatch.Get(), u"ring", DISPATCH_METHOD, {&times, 1}, nullptr), S_OK);
  EXPECT_EQ(first->arguments, std::vector<LONG>{3});
  EXPECT_EQ(second->arguments, std::vector<LONG>{3});

  ASSERT_EQ(m_point->Unadvise(firstCookie), S_OK);
  // A cookie that was already removed and the never-issued 0 both give CONNECT_E_NOCONNECTION.
  EXPECT_EQ(m_point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(m_point->Unadvise(0), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(m_notifier->Ring(4), S_OK);
  EXPECT_EQ(first->arguments, std::vector<LONG>{3});
  EXPECT_EQ(second->arguments, (std::vector<LONG>{3, 4}));
  ASSERT_EQ(m_point->Unadvise(secondCookie), S_OK);
}

TEST_F(ConnectionPoints, ASinkCanChangeAByReferenceArgument) {
  ComPtr<RecordingSink> sink = MakeSink();
  DWORD cookie = 0;
  ASSERT_EQ(m_point->Advise(static_cast<INotifierEvents*>(sink.Get()), &cookie), S_OK);
  SHORT key = 0;
  // The sink changes the by-reference 'q' to 'Q', and PressKey passes the changed value back
  // through key.
  ASSERT_EQ(m_notifier->PressKey('q', &key), S_OK);
  EXPECT_EQ(key, 'Q');
  EXPECT_EQ(sink->events, std::vector<DISPID>{kKeyPressEvent});
  ASSERT_EQ(m_point->Unadvise(cookie), S_OK);
  // With no sink the key stays as it was.
  ASSERT_EQ(m_notifier->PressKey('q', &key), S_OK);
  EXPECT_EQ(key, 'q');
}

TEST_F(ConnectionPoints, AdviseHoldsTheSinkAndUnadviseLetsItGo) {
  ComPtr<RecordingSink> sink = MakeSink();
  DWORD cookie = 0;
  ASSERT_EQ(m_point->Advise(static_cast<INotifierEvents*>(sink.Get()), &cookie), S_OK);
  EXPECT_EQ(sink->AddRef(), 4u);  // ours, the advised pointer, its IDispatch, this AddRef
  sink->Release();
  ASSERT_EQ(m_point->Unadvise(cookie), S_OK);
  // 2 is ours plus this AddRef: Unadvise released both the advised pointer and its IDispatch.
  EXPECT_EQ(sink->AddRef(), 2u);
  sink->Release();

  // A connection still open when the object goes away is released with it.
  ASSERT_EQ(m_point->Advise(static_cast<INotifierEvents*>(sink.Get()), &cookie), S_OK);
  // Dropping the point and the notifier destroys the notifier, which releases the connection that
  // is still open.
  m_point.Reset();
  m_notifier.Reset();
  EXPECT_EQ(sink->AddRef(), 2u);
  sink->Release();
}

TEST_F(ConnectionPoints, RefusesSinksWithoutADispatchInterface) {
  ComPtr<IClassFactory> factory;
  // A class factory answers no IDispatch query, so Advise must refuse it.
  const CreateFunction create = &Calculator::Create<>;
  ASSERT_EQ(ClassFactory::Create(nullptr, IID_IClassFactory, factory.ReceiveVoid(), create), S_OK);
  DWORD cookie = 77;
  // A refused Advise resets cookie from 77 to 0.
  EXPECT_EQ(m_point->Advise(factory.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  // A null sink is refused before any lookup.
  EXPECT_EQ(m_point->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(factory->AddRef(), 2u);  // nothing kept
  factory->Release();
}

TEST_F(ConnectionPoints, ASinkThatUnadvisesWhileCalledDoesNotDisturbTheOthers) {
  ComPtr<RecordingSink> leaving = MakeSink();
  ComPtr<RecordingSink> staying = MakeSink();
  DWORD leavingCookie = 0, stayingCookie = 0;
  ASSERT_EQ(m_point->Advise(static_cast<INotifierEvents*>(leaving.Get()), &leavingCookie), S_OK);
  ASSERT_EQ(m_point->Advise(static_cast<INotifierEvents*>(staying.Get()), &stayingCookie), S_OK);
  IConnectionPoint* point = m_point.Get();
  // The leaving sink unadvises itself from inside its first event; the fire must still reach the
  // staying sink, and later fires skip the removed one.
  leaving->onEvent = [&] { EXPECT_EQ(point->Unadvise(leavingCookie), S_OK); };
  ASSERT_EQ(m_notifier->Ring(1), S_OK);
  ASSERT_EQ(m_notifier->Ring(2), S_OK);
  EXPECT_EQ(leaving->arguments, std::vector<LONG>{1});
  EXPECT_EQ(staying->arguments, (std::vector<LONG>{1, 2}));

  ComPtr<IEnumConnections> connections;
  // Only the staying connection is enumerated; the pUnk in each CONNECTDATA carries a reference
  // that the caller releases.
  ASSERT_EQ(m_point->EnumConnections(connections.Receive()), S_OK);
  CONNECTDATA data[2] = {};
  ULONG count = 0;
  EXPECT_EQ(connections->Next(2, data, &count), S_FALSE);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(data[0].dwCookie, stayingCookie);
  data[0].pUnk->Release();
  // After Reset the clone starts at the beginning, so skipping the one connection leaves Next
  // nothing to return, hence S_FALSE.
  ASSERT_EQ(connections->Reset(), S_OK);
  ComPtr<IEnumConnections> copy;
  ASSERT_EQ(connections->Clone(copy.Receive()), S_OK);
  EXPECT_EQ(copy->Skip(1), S_OK);
  // The fetched-count pointer may be null when one element is requested.
  EXPECT_EQ(copy->Next(1, data, nullptr), S_FALSE);
  ASSERT_EQ(m_point->Unadvise(stayingCookie), S_OK);
}

}  // namespace
}  // namespace platform::com::test
