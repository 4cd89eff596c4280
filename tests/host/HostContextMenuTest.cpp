// The node's context menu: the mail node's one verb "Rename" inserted into a host's menu,
// command strings by offset, invoking a command, and the walk over a command table with
// disabled rows and separators, kept within the host's id range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/HostResourceIds.h"
#include "host/HostTestSupport.h"
#include "platform/Menu.h"

using namespace hosttest;

namespace {

// A host's popup menu, destroyed with the scope.
struct HostMenu {
  HostMenu() : menu(CreatePopupMenu()) {}
  ~HostMenu() { DestroyMenu(menu); }
  // The zeroed buffer makes a position without text, such as a separator, come back as an empty
  // string.
  std::string TextAt(int position) const {
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
  }
  HMENU menu;
};

// A supplier with a table of its own, shown by a decoder's node for the test.
class TableSupplier : public COptionSupplier {
 public:
  // Only the pointer is kept, so the table has to outlive the supplier.
  explicit TableSupplier(const CommandTableEntry* table) : m_table(table) {}
  LONG GetChildCount() override { return 0; }
  void GetName(std::string& name) override { name = "table"; }
  COptionSupplier* GetChild(LONG, IDispatch**) override { return nullptr; }
  HICON GetIcon(int) override { return nullptr; }
  const char* GetID() override { return "table"; }
  const CommandTableEntry* GetCommandTable() override { return m_table; }
  // Verbs are appended, so a command run twice would show as "CC" and not pass for one run.
  void ExecuteCommand(const char* verb, HWND) override { executed += verb; }
  std::string executed;

 private:
  const CommandTableEntry* m_table;
};

// Asks for one command string and returns the call's result, with out left empty on failure. The
// caller's cchMax is passed on unchanged while the buffer stops at 257 bytes, so the row with
// 0xFFFFFFFF relies on the callee writing no more than the string and its terminator. The extra
// byte gives a cchMax of 0 a real buffer too, so that row tests the size and not a null pointer.
HRESULT CommandString(IContextMenu* menu, UINT_PTR id, UINT type, std::string& out,
                      UINT cchMax = 64) {
  std::vector<char> buffer(std::min<UINT>(cchMax, 256) + 1, '#');
  HRESULT hr = menu->GetCommandString(id, type, nullptr, buffer.data(), cchMax);
  out = SUCCEEDED(hr) ? std::string(buffer.data()) : std::string();
  return hr;
}

}  // namespace

TEST(HostContextMenu, MailNodeInsertsRenameAtTheHostsPosition) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComQIPtr<IContextMenu> menu(d);
  ASSERT_TRUE(menu);
  HostMenu host;
  // The host's items take ids 1 to 4 and the texts "host 0" to "host 3".
  for (UINT i = 0; i < 4; ++i)
    ASSERT_TRUE(
        InsertMenuA(host.menu, i, MF_BYPOSITION, 1 + i, ("host " + std::to_string(i)).c_str()));
  // Position 3 lies between "host 2" and "host 3", and ids may run from 100 to 200. The result is
  // the number of ids used, which the host needs to know where the next extension's ids can start.
  EXPECT_EQ(menu->QueryContextMenu(host.menu, 3, 100, 200, 0), 1);
  ASSERT_EQ(GetMenuItemCount(host.menu), 5);
  EXPECT_EQ(host.TextAt(3), "Rename");
  EXPECT_EQ(GetMenuItemID(host.menu, 3), 100u);
  EXPECT_EQ(GetMenuState(host.menu, 3, MF_BYPOSITION), 0u) << "neither greyed nor default";
  EXPECT_EQ(host.TextAt(4), "host 3");
}

TEST(HostContextMenu, CommandStringsByOffset) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  CComQIPtr<IContextMenu> menu(d);
  // cchMax counts the terminator: 4 leaves room for "Ren", 1 for the terminator alone, and 0 has
  // room for nothing and fails. Offset 1 fails because the mail node has a single command.
  struct Case {
    UINT_PTR id;
    UINT type;
    UINT cchMax;
    HRESULT hr;
    const char* text;
  } cases[] = {
      {0, GCS_VERBA, 64, S_OK, "Rename"},
      {0, GCS_HELPTEXTA, 64, S_OK, "Rename this mail"},
      {0, GCS_VERBA, 4, S_OK, "Ren"},
      {0, GCS_HELPTEXTA, 1, S_OK, ""},
      {0, GCS_VERBA, 0, E_FAIL, ""},
      // A size that would wrap a buffer of size + 1 to nothing.
      {0, GCS_VERBA, 0xFFFFFFFFu, S_OK, "Rename"},
      {1, GCS_VERBA, 64, E_FAIL, ""},
      {0, GCS_VERBW, 64, E_FAIL, ""},
      {0, GCS_HELPTEXTW, 64, E_FAIL, ""},
      {0, GCS_VALIDATEA, 64, E_FAIL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id) + " type " + std::to_string(c.type) + " cch " +
                 std::to_string(c.cchMax));
    std::string text;
    EXPECT_EQ(CommandString(menu, c.id, c.type, text, c.cchMax), c.hr);
    EXPECT_EQ(text, c.text);
  }
  char name[8];
  EXPECT_EQ(menu->GetCommandString(0, GCS_VERBA, nullptr, nullptr, 8), E_FAIL);
  // The fill shows which bytes were written: with a size of 4 the call sets 'R', 'e', 'n' and the
  // terminator, and the fifth byte stays '#'.
  std::memset(name, '#', sizeof name);
  ASSERT_EQ(menu->GetCommandString(0, GCS_VERBA, nullptr, name, 4), S_OK);
  // Both strings are built with an explicit length, so the terminator is compared as well.
  EXPECT_EQ(std::string(name, 4), std::string("Ren\0", 4));
  EXPECT_EQ(name[4], '#') << "nothing written past cchMax";
}

TEST(HostContextMenu, InvokeByOffsetChangesNothingAndAVerbStringIsRefused) {
  CComPtr<IMimeDecoder> d = NewDecoder();
  ASSERT_EQ(d->put_SubjectRaw(CComVariant(u"Kept")), S_OK);
  CComQIPtr<IPersistStreamInit> persist(d);
  ASSERT_EQ(persist->InitNew(), S_OK);
  // Set again after InitNew, so the check for "Kept" below does not depend on what InitNew does to
  // the first value.
  ASSERT_EQ(d->put_SubjectRaw(CComVariant(u"Kept")), S_OK);
  CComQIPtr<IPersistStream> dirty(d);
  // The state is compared with itself later, so the test asks only that invoking does not change
  // it, whichever it is.
  HRESULT wasDirty = dirty->IsDirty();
  auto sink = NewSink();
  // Advised after the subject was set, so any call the sink records comes from InvokeCommand.
  Advise(d, DIID__IAccessorEvents, static_cast<IDispatch*>(sink.p));
  CComQIPtr<IContextMenu> menu(d);
  CMINVOKECOMMANDINFO info{};
  info.cbSize = sizeof info;
  // A verb whose high part is zero is an offset and not a string. The mail node has a command at
  // offset 0 only, yet offsets 1 and 9 are answered with S_OK too.
  for (ULONG_PTR offset : {0u, 1u, 9u}) {
    info.lpVerb = reinterpret_cast<LPCSTR>(offset);
    EXPECT_EQ(menu->InvokeCommand(&info), S_OK) << offset;
  }
  // A real pointer is taken as a verb's name and refused, even though the name is that of the
  // node's own command.
  info.lpVerb = "Rename";
  EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);
  EXPECT_EQ(menu->InvokeCommand(nullptr), E_INVALIDARG);
  CComVariant subject;
  EXPECT_EQ(d->get_Subject(&subject), S_OK);
  EXPECT_EQ(TextOf(subject), u"Kept");
  EXPECT_EQ(dirty->IsDirty(), wasDirty);
  EXPECT_TRUE(sink->calls.empty());
}

TEST(HostContextMenu, TableWalkSkipsDisabledRowsAndSeparatorsTakeNoId) {
  // The columns are verb, menu text, help text and whether the row is enabled. A row with -1 for
  // its menu text becomes a separator, and a null verb ends the table.
  const CommandTableEntry table[] = {
      {"A", kIdsRenameMenuText, kIdsRenameHelpText, true},
      {"B", kIdsSubjectOptionName, -1, false},
      {"sep", -1, -1, true},
      {"C", kIdsSubjectOptionDescription, kIdsSubjectOptionName, true},
      {nullptr, -1, -1, false},
  };
  TableSupplier supplier(table);
  CMimeDecoder* object = nullptr;
  CComPtr<IMimeDecoder> d = NewDecoder(&object);
  object->SetOptionSupplier(&supplier, nullptr);
  CComQIPtr<IContextMenu> menu(d);

  HostMenu host;
  // Three items go in but only two ids are used: A takes 40, B is left out, the separator takes
  // none and C takes 41.
  EXPECT_EQ(menu->QueryContextMenu(host.menu, 0, 40, 100, 0), 2);
  ASSERT_EQ(GetMenuItemCount(host.menu), 3);
  EXPECT_EQ(host.TextAt(0), "Rename");
  EXPECT_EQ(GetMenuItemID(host.menu, 0), 40u);
  EXPECT_EQ(GetMenuState(host.menu, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(host.TextAt(2), "Subject of this mail");
  EXPECT_EQ(GetMenuItemID(host.menu, 2), 41u);

  std::string text;
  // The offset counts the rows that got an id, not the rows of the table. Offset 1 is C, the
  // fourth row; by row it would be the disabled B.
  EXPECT_EQ(CommandString(menu, 1, GCS_VERBA, text), S_OK);
  EXPECT_EQ(text, "C") << "offset 1 is the second item with text";
  EXPECT_EQ(CommandString(menu, 1, GCS_HELPTEXTA, text), S_OK);
  EXPECT_EQ(text, "Subject");
  CMINVOKECOMMANDINFO info{};
  info.lpVerb = reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(1));
  EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
  // InvokeCommand has to count as QueryContextMenu did, or choosing the item with id 41 would run
  // another row's verb.
  EXPECT_EQ(supplier.executed, "C");
  object->DetachOptionSupplier();
}

// Ids past idCmdLast are never handed out: the walk stops and counts what it inserted.
TEST(HostContextMenu, IdsStayWithinTheHostsRange) {
  const CommandTableEntry table[] = {
      {"A", kIdsRenameMenuText, -1, true},
      {"B", kIdsSubjectOptionName, -1, true},
      {"C", kIdsSubjectOptionDescription, -1, true},
      {nullptr, -1, -1, false},
  };
  TableSupplier supplier(table);
  CMimeDecoder* object = nullptr;
  CComPtr<IMimeDecoder> d = NewDecoder(&object);
  object->SetOptionSupplier(&supplier, nullptr);
  CComQIPtr<IContextMenu> menu(d);
  // The three rows fit 10..20, two fit 10..11, and 10..9 is an empty range. In the last case the
  // id after 0xFFFFFFFF would wrap to 0, which a plain comparison with the last id would let
  // through.
  struct Case {
    UINT first, last;
    HRESULT used;
  } cases[] = {{10, 20, 3}, {10, 11, 2}, {10, 10, 1}, {10, 9, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    HostMenu host;
    EXPECT_EQ(menu->QueryContextMenu(host.menu, 0, c.first, c.last, 0), c.used);
    ASSERT_EQ(GetMenuItemCount(host.menu), static_cast<int>(c.used));
    for (int i = 0; i < GetMenuItemCount(host.menu); ++i) {
      EXPECT_LE(GetMenuItemID(host.menu, i), c.last);
      // This bound catches a wrapped id: 0 is not above idCmdLast, but it is below idCmdFirst.
      EXPECT_GE(GetMenuItemID(host.menu, i), c.first);
    }
  }
  // A menu that takes nothing gets nothing counted.
  EXPECT_EQ(menu->QueryContextMenu(nullptr, 0, 10, 20, 0), 0);
  object->DetachOptionSupplier();
}
