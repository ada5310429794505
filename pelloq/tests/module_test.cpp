// The module as the system sees it: self-registration into the registry store, creation by
// ProgID through the loader, identity and unloading, and the members scripts can name.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "pelloq/pelloq_interfaces.h"
#include "pelloq/tests/script_host.h"
#include "platform/com/guid_text.h"
#include "platform/com/loader.h"
#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

namespace pelloq {
namespace {

using platform::com::ComPtr;
using platform::com::IID_IDispatch;
using platform::com::IID_IUnknown;
using platform::com::S_OK;
using platform::registry::Hive;
using platform::registry::KeyExists;
using platform::registry::ReadString;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Every test gets a registry store of its own.
class PelloqModule : public ::testing::Test {
 protected:
  // Declared first because the ScopedEnv members below read its path while they are constructed,
  // and members are initialized in declaration order; being destroyed last, the folder outlives
  // the variables that point into it.
  TempDir m_home;
  // Points QELDA_HOME at the temporary folder for the test's lifetime.
  ScopedEnv m_qeldaHome{"QELDA_HOME", m_home.Path().string()};
  // The config folder is a subfolder of the same temporary home.
  ScopedEnv m_config{"XDG_CONFIG_HOME", (m_home / "config").string()};
  // Temporary files also go into the test's own folder.
  ScopedEnv m_tmp{"TMPDIR", m_home.Path().string()};
};

// Reads a string value under the classes root; the empty default name reads the key's own value,
// which is what most checks below compare. An empty optional never equals a string, so a missing
// entry fails the EXPECT_EQ instead of crashing.
std::optional<std::string> ClassesRoot(const std::string& key, std::string_view name = "") {
  return ReadString(Hive::kClassesRoot, key, name);
}

// Registers the module, checks the entries written for both classes plus the type library and
// interface keys, then unregisters and checks that those keys are gone.
TEST_F(PelloqModule, RegistrationWritesEveryEntryAndUnregistrationRemovesThem) {
  // ASSERT stops the test here, so none of the lookups below run against a store that was never
  // written.
  ASSERT_EQ(platform::com::CallRegisterServer(PELLOQ_MODULE_PATH), S_OK);
  // The type library GUID text is both the name of the TypeLib key and the value each class's
  // TypeLib entry must hold.
  const std::string libid = platform::com::GuidToString(LIBID_PELLOQLib);
  // One row per class; the loop derives every expected name from the row, so both classes get
  // identical checks.
  const struct {
    const char* name;
    CLSID clsid;
  } classes[] = {{"connection", CLSID_connection}, {"recordset", CLSID_recordset}};
  for (const auto& row : classes) {
    // Labels any failure inside the loop with the class name.
    SCOPED_TRACE(row.name);
    // For "connection" this gives description "connection Class", ProgID "Pelloq.connection.1" and
    // version-independent ProgID "Pelloq.connection".
    const std::string description = std::string(row.name) + " Class";
    const std::string progId = std::string("Pelloq.") + row.name + ".1";
    const std::string independentProgId = std::string("Pelloq.") + row.name;
    // The class key is "CLSID\" followed by the GUID's text form.
    const std::string clsidKey = "CLSID\\" + platform::com::GuidToString(row.clsid);
    EXPECT_EQ(ClassesRoot(progId), description);
    EXPECT_EQ(ClassesRoot(progId + "\\CLSID"), platform::com::GuidToString(row.clsid));
    EXPECT_EQ(ClassesRoot(independentProgId), description);
    EXPECT_EQ(ClassesRoot(independentProgId + "\\CLSID"), platform::com::GuidToString(row.clsid));
    // CurVer links the version-independent ProgID to the versioned one.
    EXPECT_EQ(ClassesRoot(independentProgId + "\\CurVer"), progId);
    EXPECT_EQ(ClassesRoot(clsidKey), description);
    EXPECT_EQ(ClassesRoot(clsidKey + "\\ProgID"), progId);
    EXPECT_EQ(ClassesRoot(clsidKey + "\\VersionIndependentProgID"), independentProgId);
    // Programmable carries no value, so only its existence is checked.
    EXPECT_TRUE(KeyExists(Hive::kClassesRoot, clsidKey + "\\Programmable"));
    // The server path is compared in the form std::filesystem::path gives it.
    EXPECT_EQ(ClassesRoot(clsidKey + "\\InprocServer32"),
              std::filesystem::path(PELLOQ_MODULE_PATH).string());
    // ThreadingModel is a named value, read through the second argument, not the key's own value.
    EXPECT_EQ(ClassesRoot(clsidKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(ClassesRoot(clsidKey + "\\TypeLib"), libid);
  }
  // The type library is registered under its version subkey 1.0.
  EXPECT_EQ(ClassesRoot("TypeLib\\" + libid + "\\1.0"), "pelloq 1.0 Type Library");
  // Each interface key's own value is the interface name.
  EXPECT_EQ(ClassesRoot("Interface\\" + platform::com::GuidToString(Iconnection::kIid)),
            "Iconnection");
  EXPECT_EQ(ClassesRoot("Interface\\" + platform::com::GuidToString(Irecordset::kIid)),
            "Irecordset");

  // Unregistration must succeed before the absence checks mean anything.
  ASSERT_EQ(platform::com::CallUnregisterServer(PELLOQ_MODULE_PATH), S_OK);
  // Both ProgID forms, both class keys, the type library and one interface key must be gone; the
  // streamed key names the one that failed.
  for (const std::string& key : std::vector<std::string>{
           "Pelloq.connection", "Pelloq.connection.1", "Pelloq.recordset", "Pelloq.recordset.1",
           "CLSID\\" + platform::com::GuidToString(CLSID_connection),
           "CLSID\\" + platform::com::GuidToString(CLSID_recordset), "TypeLib\\" + libid,
           "Interface\\" + platform::com::GuidToString(Iconnection::kIid)})
    EXPECT_FALSE(KeyExists(Hive::kClassesRoot, key)) << key;
  // The shared CLSID parent key must survive: unregistration removes only the module's own
  // subkeys.
  EXPECT_TRUE(KeyExists(Hive::kClassesRoot, "CLSID"));
}

// Creates one object of each class, checks which interfaces each answers, and checks that the
// loader frees the module only after both objects are released.
TEST_F(PelloqModule, ObjectsAreCreatedByProgIdAndTheModuleUnloadsWhenAllAreGone) {
  ASSERT_EQ(platform::com::CallRegisterServer(PELLOQ_MODULE_PATH), S_OK);
  // The loader holds the modules it loads; FreeUnusedModules reports how many it let go.
  platform::com::ModuleLoader loader;
  {
    // The version-independent ProgID resolves through CurVer; the recordset below is created by
    // the versioned ProgID instead.
    ComPtr<IDispatch> connection = testing::CreateByProgId(loader, "Pelloq.connection");
    ComPtr<IDispatch> recordset = testing::CreateByProgId(loader, "Pelloq.recordset.1");
    ASSERT_TRUE(connection && recordset);
    // As<> gives an empty pointer when the object does not answer the interface, so these checks
    // read as supported or not.
    EXPECT_TRUE(connection.As<Iconnection>());
    EXPECT_FALSE(connection.As<Irecordset>());
    EXPECT_TRUE(recordset.As<Irecordset>());
    // One identity: IUnknown from either interface is the same pointer.
    EXPECT_EQ(connection.As<platform::com::IUnknown>().Get(),
              connection.As<Iconnection>().As<platform::com::IUnknown>().Get());
    EXPECT_EQ(loader.FreeUnusedModules(), 0u);  // objects alive: the module stays
  }
  // The block's closing brace released both objects, so exactly one module, this one, is freed
  // now.
  EXPECT_EQ(loader.FreeUnusedModules(), 1u);
}

// An outer object that only forwards: enough to check that both classes can be aggregated.
TEST_F(PelloqModule, BothClassesCanBeAggregated) {
  // Every ProgID below is created inside the recordset outer object that this test makes first.
  ASSERT_EQ(platform::com::CallRegisterServer(PELLOQ_MODULE_PATH), S_OK);
  platform::com::ModuleLoader loader;
  // Any live object serves as the outer unknown here; the inner objects are only created and
  // released.
  testing::ComPtr<IDispatch> outerObject = testing::CreateByProgId(loader, "Pelloq.recordset");
  ASSERT_TRUE(outerObject);
  // The temporary returned by As<> is released at the end of this statement; the raw pointer stays
  // valid because outerObject still holds the object.
  platform::com::IUnknown* outer = outerObject.As<platform::com::IUnknown>().Get();
  for (const char* progId : {"Pelloq.connection", "Pelloq.recordset"}) {
    ComPtr<platform::com::IUnknown> inner;
    // Aggregation is only allowed when IUnknown is asked for, which is the COM rule.
    EXPECT_EQ(loader.CreateInstance(progId, outer, IID_IUnknown, inner.ReceiveVoid()), S_OK)
        << progId;
    EXPECT_TRUE(inner) << progId;
    // Asking an aggregated class for anything other than IUnknown must fail with
    // CLASS_E_NOAGGREGATION, leaving the pointer empty.
    ComPtr<platform::com::IUnknown> wrong;
    EXPECT_EQ(loader.CreateInstance(progId, outer, IID_IDispatch, wrong.ReceiveVoid()),
              platform::com::CLASS_E_NOAGGREGATION);
  }
}

// pelloq.idl documents the member tables: the same members, DISPIDs and parameter names in the
// same order, each with its help string.
struct IdlMember {
  std::string name;
  // Parsed from the id(...) attribute, written either in hex or in decimal.
  platform::com::DISPID dispid;
  std::string kind;  // "", "propget" or "propput"
  // Empty when the line has no helpstring attribute.
  std::string helpString;
  std::vector<std::string> params;  // names of the [in] parameters; empty when unnamed

  // Joins the names with bare commas, e.g. {"user", "password"} gives "user,password"; no names
  // give "", matching the form of the table's paramNames.
  std::string JoinedParams() const {
    std::string joined;
    for (const std::string& param : params) joined += (joined.empty() ? "" : ",") + param;
    return joined;
  }
};

// Cuts the text from "interface <name> : IDispatch" up to the first "};" after it and turns each
// line that matches the member pattern into one member, in file order; lines that do not match are
// skipped.
std::vector<IdlMember> ReadIdlInterface(const std::string& idl, const std::string& interfaceName) {
  const size_t start = idl.find("interface " + interfaceName + " : IDispatch");
  // When start is npos, find from npos also gives npos, so one check below covers both misses.
  const size_t end = idl.find("};", start);
  std::vector<IdlMember> members;
  // An interface that is not found gives no members, which the size assertion in the test then
  // reports.
  if (start == std::string::npos || end == std::string::npos) return members;
  std::istringstream body(idl.substr(start, end - start));
  // Groups: 1 is the optional "propget, " or "propput, ", 2 the DISPID, 4 the help text, 5 the
  // member name, 6 the raw parameter list; the attributes must appear in this order with exactly
  // ", " between them.
  const std::regex memberLine(
      R"re(^\s*\[(propget, |propput, )?id\((0x[0-9a-fA-F]+|\d+)\)(, helpstring\("([^"]*)"\))?\] HRESULT (\w+)\((.*)\);)re");
  // Captures the name after "[in] type" with an optional '*'; a parameter written without a name
  // yields an empty string.
  const std::regex inParam(R"(\[in\] \w+\*? ?(\w*))");
  for (std::string line; std::getline(body, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, memberLine)) continue;
    IdlMember member;
    // The first seven characters drop the trailing ", ", leaving "propget" or "propput".
    member.kind = match[1].str().empty() ? "" : match[1].str().substr(0, 7);
    // Base 0 lets stoul take both forms: "0x10" becomes 16 and "12" becomes 12.
    member.dispid = static_cast<platform::com::DISPID>(std::stoul(match[2].str(), nullptr, 0));
    member.helpString = match[4].str();
    member.name = match[5].str();
    const std::string params = match[6].str();
    // Each [in] parameter found adds its name, in order; other parameters are not counted.
    for (std::sregex_iterator it(params.begin(), params.end(), inParam), last; it != last; ++it)
      member.params.push_back((*it)[1].str());
    members.push_back(member);
  }
  return members;
}

// Reads the IDL file and compares each interface's documented members with the member table, index
// by index.
TEST(PelloqTypeLibrary, IdlMatchesTheMemberTables) {
  // If the file cannot be opened the text is empty, no interface is found, and the size assertion
  // fails.
  std::ifstream file(PELLOQ_IDL_PATH);
  std::stringstream idl;
  idl << file.rdbuf();
  // helpStrings has one entry per table member in table order; "" marks a member whose IDL line
  // carries no helpstring.
  const struct {
    const char* name;
    const platform::com::MemberTable& table;
    std::vector<std::string> helpStrings;
  } interfaces[] = {
      {"Iconnection",
       Iconnection::Members(),
       {"", "", "method Login", "method Logout", "method ErrorMessage", "method SetLanguage",
        "method GetLibCount", "method GetLibInfo", "method GetLibInfoValue", "method GetUserRight",
        "method GetUserInfo", "method GetUserInfoValue", "method Login", "method ErrorMessageE",
        "method LogoutLink"}},
      {"Irecordset",
       Irecordset::Members(),
       {"property RecordCount", "property QueryID", "property QueryID", "method CloseQueryID",
        "method ReadBulkRecord", "method ReadBulkRecordEx", "method ReadBulkRecordFieldValue",
        "method CloseBulkRecord", "method Execute", "method SetLanguage"}},
  };
  for (const auto& iface : interfaces) {
    SCOPED_TRACE(iface.name);
    // The table must name the same interface that is looked up in the IDL.
    EXPECT_EQ(iface.table.interfaceName, iface.name);
    const std::vector<IdlMember> documented = ReadIdlInterface(idl.str(), iface.name);
    // ASSERT keeps the index loop below within both vectors; helpStrings is indexed by the same i.
    ASSERT_EQ(documented.size(), iface.table.members.size());
    for (size_t i = 0; i < documented.size(); ++i) {
      const platform::com::DispatchMember& member = iface.table.members[i];
      SCOPED_TRACE(std::string(member.name));
      EXPECT_EQ(documented[i].name, member.name);
      EXPECT_EQ(documented[i].dispid, member.dispid);
      EXPECT_EQ(documented[i].helpString, iface.helpStrings[i]);
      // Maps the table's member kind onto the attribute word the parser kept, "" for plain
      // methods.
      const std::string kind = member.kind == platform::com::MemberKind::kPropertyGet   ? "propget"
                               : member.kind == platform::com::MemberKind::kPropertyPut ? "propput"
                                                                                        : "";
      EXPECT_EQ(documented[i].kind, kind);
      // The parameter count is compared for every member, property accessors included.
      EXPECT_EQ(documented[i].params.size(), member.params.size());
      // Parameter names are compared only for methods; for propget and propput only the count
      // above is checked.
      if (kind.empty()) {
        EXPECT_EQ(documented[i].JoinedParams(), member.paramNames);
      }
    }
  }
}

}  // namespace
}  // namespace pelloq
