// Registration and loading end to end, with a component module built for the tests.
#include "platform/com/loader.h"

#include <gtest/gtest.h>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid_text.h"
#include "platform/com/tests/com_test_support.h"
#include "platform/com/tests/test_objects.h"
#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

namespace platform::com::test {
namespace {

using platform::registry::Hive;
using platform::registry::ReadString;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Canonical, so that this path can be compared as plain text with the InprocServer32 value that
// the module writes for itself.
const std::filesystem::path kModule = std::filesystem::canonical(COM_TEST_MODULE_PATH);

class Loader : public ComTest {
 protected:
  // Declared before m_env because members are built in declaration order, and m_env reads this
  // directory's path when it is built.
  TempDir m_home;
  ScopedEnv m_env{"QELDA_HOME", m_home.Path().string()};
};

// Registers the test module, checks every key and value it should write under the classes root,
// then checks that unregistering removes them again.
TEST_F(Loader, RegistrationWritesTheClassEntries) {
  // ASSERT rather than EXPECT, so the table below is never checked against a registry that the
  // module did not write.
  ASSERT_EQ(CallRegisterServer(kModule), S_OK);
  const std::string clsid = GuidToString(CLSID_Calculator);
  const std::string classKey = "CLSID\\" + clsid;
  // Each row is a key under the classes root, a value name (empty for the key's default value) and
  // the text expected there.
  const struct {
    std::string key;
    const char* name;
    std::string value;
  } rows[] = {
      {"QeldaTest.Calculator.1", "", "Calculator Class"},
      {"QeldaTest.Calculator.1\\CLSID", "", clsid},
      {"QeldaTest.Calculator", "", "Calculator Class"},
      {"QeldaTest.Calculator\\CLSID", "", clsid},
      {"QeldaTest.Calculator\\CurVer", "", "QeldaTest.Calculator.1"},
      {classKey, "", "Calculator Class"},
      {classKey + "\\ProgID", "", "QeldaTest.Calculator.1"},
      {classKey + "\\VersionIndependentProgID", "", "QeldaTest.Calculator"},
      {classKey + "\\InprocServer32", "", kModule.string()},
      {classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {classKey + "\\TypeLib", "", "{5E1A7C50-1F2B-4C3D-9E4F-5061728394C0}"},
      {"TypeLib\\{5E1A7C50-1F2B-4C3D-9E4F-5061728394C0}\\1.0", "", "QeldaTest 1.0 Type Library"},
      {"Interface\\" + GuidToString(ICalculator::kIid), "", "ICalculator"},
  };
  for (const auto& row : rows) {
    // Several rows share a key, so the trace carries the value name too, which tells
    // ThreadingModel apart from the default value.
    SCOPED_TRACE(row.key + " " + row.name);
    EXPECT_EQ(ReadString(Hive::kClassesRoot, row.key, row.name), row.value);
  }
  // The class must be marked Programmable but must not be marked as a Control.
  EXPECT_TRUE(registry::KeyExists(Hive::kClassesRoot, classKey + "\\Programmable"));
  EXPECT_FALSE(registry::KeyExists(Hive::kClassesRoot, classKey + "\\Control"));

  // Unregistering must remove the two ProgIDs, the class, the type library and the interface keys,
  // and nothing above them.
  ASSERT_EQ(CallUnregisterServer(kModule), S_OK);
  EXPECT_FALSE(registry::KeyExists(Hive::kClassesRoot, "QeldaTest.Calculator"));
  EXPECT_FALSE(registry::KeyExists(Hive::kClassesRoot, "QeldaTest.Calculator.1"));
  EXPECT_FALSE(registry::KeyExists(Hive::kClassesRoot, classKey));
  EXPECT_FALSE(
      registry::KeyExists(Hive::kClassesRoot, "TypeLib\\{5E1A7C50-1F2B-4C3D-9E4F-5061728394C0}"));
  EXPECT_FALSE(
      registry::KeyExists(Hive::kClassesRoot, "Interface\\" + GuidToString(ICalculator::kIid)));
  EXPECT_TRUE(registry::KeyExists(Hive::kClassesRoot, "CLSID"));  // the root of all classes stays
}

// Creates the calculator by three kinds of name through one loader, then checks when
// FreeUnusedModules may and may not drop the module.
TEST_F(Loader, CreatesObjectsByProgIdOrClsidAndUnloadsWhenUnused) {
  ASSERT_EQ(CallRegisterServer(kModule), S_OK);
  ModuleLoader loader;
  // The same class is named by its version-independent ProgID, by its versioned ProgID in another
  // letter case, and by a CLSID written as text in braces.
  for (const char* name : {"QeldaTest.Calculator", "qeldatest.calculator.1",
                           "{5E1A7C40-1F2B-4C3D-9E4F-5061728394B0}"}) {
    SCOPED_TRACE(name);
    ComPtr<IDispatch> calculator;
    // LastError is streamed into the failure message, so a refused creation shows why.
    ASSERT_EQ(loader.CreateInstance(name, nullptr, IID_IDispatch, calculator.ReceiveVoid()), S_OK)
        << loader.LastError();
    // The second argument is text, yet it reaches Add as the LONG 3, so the sum is 2 + 3 = 5; the
    // name "ADD" also differs in case from the table's "Add".
    Variant args[] = {Variant::I4(2), Variant::Utf8("3")};
    Variant sum;
    ASSERT_EQ(InvokeByName(calculator.Get(), u"ADD", DISPATCH_METHOD, args, sum.Receive()), S_OK);
    EXPECT_EQ(sum.lVal, 5);
    // This is checked on each of the three passes, so the count stays 1 whichever name found the
    // class.
    EXPECT_EQ(loader.LoadedModuleCount(), 1u);  // loaded once, reused
    EXPECT_EQ(loader.FreeUnusedModules(), 0u);  // the object still runs its code
  }
  // The last calculator was released when its ComPtr left the loop body, so the single module is
  // now unused and is freed.
  EXPECT_EQ(loader.FreeUnusedModules(), 1u);
  EXPECT_EQ(loader.LoadedModuleCount(), 0u);

  // A locked server stays loaded with no object alive.
  ComPtr<IClassFactory> factory;
  // Getting a class object loads the module again, because it was freed just above.
  ASSERT_EQ(loader.GetClassObject(CLSID_Notifier, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
  ASSERT_EQ(factory->LockServer(1), S_OK);
  // With the factory dropped no object is alive, so only the lock can keep the module loaded.
  factory.Reset();
  EXPECT_EQ(loader.FreeUnusedModules(), 0u);
  // A second factory, used to undo the lock taken through the first.
  ASSERT_EQ(loader.GetClassObject(CLSID_Notifier, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
  ASSERT_EQ(factory->LockServer(0), S_OK);
  // Aggregation must ask for IUnknown, also through the loaded factory.
  ComPtr<IDispatch> refused;
  // The factory itself is passed as the outer object with an IID other than IUnknown, which the
  // factory must refuse.
  EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IDispatch, refused.ReceiveVoid()),
            CLASS_E_NOAGGREGATION);
  factory.Reset();
  // Unlocked and with its last factory released, the module is unused again.
  EXPECT_EQ(loader.FreeUnusedModules(), 1u);
}

TEST_F(Loader, OneLoaderFollowsEveryRegistrationChange) {
  // The loader keeps what it read of the class hive between creations; each change must show at
  // the next creation, also one that leaves the file's size as it was.
  ModuleLoader loader;
  ComPtr<IUnknown> object;
  // The first creation makes the loader read the class hive, and later creations must not trust
  // that reading.
  ASSERT_EQ(CallRegisterServer(kModule), S_OK);
  EXPECT_EQ(
      loader.CreateInstance("QeldaTest.Calculator", nullptr, IID_IUnknown, object.ReceiveVoid()),
      S_OK);
  object.Reset();

  ASSERT_EQ(CallUnregisterServer(kModule), S_OK);
  // After unregistering, the ProgID is gone, so the loader must report a bad class string rather
  // than reuse what it read before.
  EXPECT_EQ(
      loader.CreateInstance("QeldaTest.Calculator", nullptr, IID_IUnknown, object.ReceiveVoid()),
      CO_E_CLASSSTRING);
  ASSERT_EQ(CallRegisterServer(kModule), S_OK);
  EXPECT_EQ(
      loader.CreateInstance("QeldaTest.Calculator", nullptr, IID_IUnknown, object.ReceiveVoid()),
      S_OK);
  object.Reset();

  std::string samePathLength = kModule.string();
  // Sets the last character to 'x', or to 'y' if it already is 'x', so the path always differs but
  // keeps its length; for example a path ending in "so" ends in "sx".
  samePathLength.back() = samePathLength.back() == 'x' ? 'y' : 'x';
  const std::string classKey = "CLSID\\" + GuidToString(CLSID_Calculator) + "\\InprocServer32";
  ASSERT_EQ(registry::WriteString(Hive::kClassesRoot, classKey, "", samePathLength),
            registry::Status::kOk);
  // The rewritten path names no file, so the loader must have read the new value.
  EXPECT_EQ(
      loader.CreateInstance("QeldaTest.Calculator", nullptr, IID_IUnknown, object.ReceiveVoid()),
      CO_E_DLLNOTFOUND);
  // Restores the real path, and this time creates the object by CLSID rather than by ProgID.
  ASSERT_EQ(registry::WriteString(Hive::kClassesRoot, classKey, "", kModule.string()),
            registry::Status::kOk);
  EXPECT_EQ(loader.CreateInstance(CLSID_Calculator, nullptr, IID_IUnknown, object.ReceiveVoid()),
            S_OK);
}

// Walks through each failure in turn: no ProgID, unreadable CLSID text, no class key, no file, a
// file that is no component, and a module without the class.
TEST_F(Loader, ReportsEachWayAClassCanBeMissing) {
  ModuleLoader loader;
  ComPtr<IUnknown> object;
  CLSID clsid{};
  // Nothing is registered in this test, so the lookup fails both directly and through the loader.
  EXPECT_EQ(ClsidFromProgId("QeldaTest.Nothing", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(loader.CreateInstance("QeldaTest.Nothing", nullptr, IID_IUnknown, object.ReceiveVoid()),
            CO_E_CLASSSTRING);
  // Braces around text that is no GUID count as a bad class string, not as an unregistered class.
  EXPECT_EQ(loader.CreateInstance("{not a clsid}", nullptr, IID_IUnknown, object.ReceiveVoid()),
            CO_E_CLASSSTRING);
  // A well-formed CLSID with no key under CLSID gets REGDB_E_CLASSNOTREG.
  EXPECT_EQ(loader.CreateInstance(CLSID_Calculator, nullptr, IID_IUnknown, object.ReceiveVoid()),
            REGDB_E_CLASSNOTREG);

  const std::string classKey = "CLSID\\" + GuidToString(CLSID_Calculator) + "\\InprocServer32";
  // Writing only the InprocServer32 value is enough to make the class exist, and it points at a
  // file in the temporary directory that was never created.
  ASSERT_EQ(
      registry::WriteString(Hive::kClassesRoot, classKey, "", (m_home / "missing.so").string()),
      registry::Status::kOk);
  EXPECT_EQ(loader.CreateInstance(CLSID_Calculator, nullptr, IID_IUnknown, object.ReceiveVoid()),
            CO_E_DLLNOTFOUND);
  // The loader's message names the file it could not load.
  EXPECT_NE(loader.LastError().find("missing.so"), std::string::npos);
  // A library that is no component.
  ASSERT_EQ(registry::WriteString(Hive::kClassesRoot, classKey, "", "libm.so.6"),
            registry::Status::kOk);
  EXPECT_EQ(loader.CreateInstance(CLSID_Calculator, nullptr, IID_IUnknown, object.ReceiveVoid()),
            CO_E_ERRORINDLL);
  // A library without the exports is not counted as loaded after the failure.
  EXPECT_EQ(loader.LoadedModuleCount(), 0u);

  // The module is found, but does not have the class asked for.
  ASSERT_EQ(registry::WriteString(Hive::kClassesRoot,
                                  "CLSID\\{5E1A7C4F-0000-0000-0000-000000000000}\\InprocServer32",
                                  "", kModule.string()),
            registry::Status::kOk);
  EXPECT_EQ(loader.CreateInstance("{5E1A7C4F-0000-0000-0000-000000000000}", nullptr, IID_IUnknown,
                                  object.ReceiveVoid()),
            CLASS_E_CLASSNOTAVAILABLE);

  std::string error;
  // Calling the register export directly fails with the same codes as creation, and it fills the
  // error text.
  EXPECT_EQ(CallRegisterServer(m_home / "missing.so", &error), CO_E_DLLNOTFOUND);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(CallRegisterServer("libm.so.6", &error), CO_E_ERRORINDLL);
}

// Connects a sink that lives in the test to a notifier created from the module, fires one event,
// and checks that every reference is returned afterwards.
TEST_F(Loader, EventsReachAHostSinkAcrossTheModuleBoundary) {
  ASSERT_EQ(CallRegisterServer(kModule), S_OK);
  ModuleLoader loader;
  ComPtr<IDispatch> notifier;
  ASSERT_EQ(
      loader.CreateInstance("QeldaTest.Notifier", nullptr, IID_IDispatch, notifier.ReceiveVoid()),
      S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(notifier.As<IConnectionPointContainer>()->FindConnectionPoint(DIID_INotifierEvents,
                                                                          point.Receive()),
            S_OK);
  INotifierEvents* sinkEvents = nullptr;
  // Create hands back one reference as an INotifierEvents pointer.
  ASSERT_EQ(
      RecordingSink::Create(nullptr, INotifierEvents::kIid, reinterpret_cast<void**>(&sinkEvents)),
      S_OK);
  // Adopt takes over that reference without adding one, so sink holds the only reference; the
  // static_cast works because RecordingSink derives from INotifierEvents.
  ComPtr<RecordingSink> sink =
      ComPtr<RecordingSink>::Adopt(static_cast<RecordingSink*>(sinkEvents));
  DWORD cookie = 0;
  // The cookie names this connection for Unadvise below.
  ASSERT_EQ(point->Advise(sinkEvents, &cookie), S_OK);
  Variant times = Variant::I4(2);
  // One I4 argument of 2, so Ring fires Rang(2) into the sink.
  EXPECT_EQ(InvokeByName(notifier.Get(), u"Ring", DISPATCH_METHOD, {&times, 1}, nullptr), S_OK);
  EXPECT_EQ(sink->arguments, std::vector<LONG>{2});
  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  point.Reset();
  notifier.Reset();
  // 2 is the sink's own reference plus this AddRef; any reference still held by the module's
  // connection point would make it larger.
  EXPECT_EQ(sink->AddRef(), 2u);  // the module gave back every reference it took
  sink->Release();
}

}  // namespace
}  // namespace platform::com::test
