// How an existing output is written on Windows, seen while a run is under
// way: a file a new file cannot stand in for (more names, entries of its
// own in its access list, another program holding it without sharing
// deletion) is written in place, and only from a whole conversion; a link's
// target is replaced, not the link; a new output never takes the place of
// a file that got its name meanwhile.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/directory_names.h"
#include "support/expected_output.h"
#include "support/windows_files.h"
#include "support/windows_fixture.h"
#include "tool_runner.h"
#include "windows_tool_runner.h"

namespace {

const std::string CONVERTED = "A\r\n\nB\r\n";  // in.txt's bytes converted: an LF after an LF stays

std::wstring wide(const std::string& path) { return std::filesystem::path(path).wstring(); }

// The access-control list of `name` as bytes; "<unknown>" when it cannot be read.
std::string access_list(const std::wstring& name) {
  PACL entries = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &entries, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "<unknown>";
  }
  std::string bytes;
  if (entries != nullptr) bytes.assign(reinterpret_cast<const char*>(entries), entries->AclSize);
  LocalFree(descriptor);
  return bytes;
}

// Gives `name` an entry of its own: the Guests group may read it.
bool add_own_access_entry(const std::wstring& name) {
  PACL entries = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &entries, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  BYTE guests[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof guests;
  EXPLICIT_ACCESSW access = {};
  access.grfAccessPermissions = FILE_GENERIC_READ;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(guests);
  PACL widened = nullptr;
  bool added = CreateWellKnownSid(WinBuiltinGuestsSid, nullptr, guests, &size) &&
               SetEntriesInAclW(1, &access, entries, &widened) == ERROR_SUCCESS &&
               SetNamedSecurityInfoW(const_cast<LPWSTR>(name.c_str()), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION, nullptr, nullptr, widened,
                                     nullptr) == ERROR_SUCCESS;
  if (widened != nullptr) LocalFree(widened);
  LocalFree(descriptor);
  return added;
}

// Makes `link` a symbolic link to `target` (relative to the link's
// directory). Wine's CreateSymbolicLinkW reports success and makes none;
// there a Unix link is made, which Wine shows as the file it leads to.
// "" when a link was made, else the reason.
std::string make_symbolic_link(const std::wstring& link, const std::string& target) {
  if (CreateSymbolicLinkW(link.c_str(), wide(target).c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return "";
  }
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  using UnixName = char* (*)(LPCWSTR);
  auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (unix_name == nullptr) return "the system makes no symbolic link here (error " +
                                    std::to_string(GetLastError()) + ")";
  char* link_path = unix_name(link.c_str());
  if (link_path == nullptr) return "no Unix name for the link";
  std::string unix_target = target;
  for (char& c : unix_target) c = c == '\\' ? '/' : c;
  std::wstring command = L"/bin/ln -s " + wide(unix_target) + L" " + wide(link_path);
  HeapFree(GetProcessHeap(), 0, link_path);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // Wine starts a Unix program without a process handle to wait on.
  if (!CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return "neither CreateSymbolicLinkW nor /bin/ln under Wine makes a link";
  }
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  bool made = wait_until([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000);
  return made ? "" : "/bin/ln under Wine made no link";
}

class WindowsOutputWays : public WindowsBlackBoxTest {
 protected:
  // The run's own new or temporary file is beside the output: it is under way.
  bool run_under_way() const {
    for (const std::string& name : names_in(dir.path())) {
      if (name.rfind(".dorvanel-", 0) == 0) return true;
    }
    return false;
  }

  // Runs the tool from a pipe into `output` (a full path). The pipe gets
  // "A\n"; once the run is under way, `during` runs, and with `finish` the
  // rest ("\nB\n") and the end follow. Without it the input never ends, and
  // the run is ended from outside at `limit_ms`.
  ToolResult run_fed(const std::string& output, const std::function<void()>& during, bool finish,
                     DWORD limit_ms = 60000) {
    FedInputPipe pipe;
    EXPECT_TRUE(pipe.ready());
    input_name = pipe.name();
    ToolResult result;
    std::thread tool([&] {
      result = run_tool_with_handles(dir.path(), {pipe.name(), output}, {}, limit_ms);
    });
    bool under_way = pipe.wait_for_reader(limit_ms) && pipe.send("A\n") &&
                     wait_until([this] { return run_under_way(); }, limit_ms);
    EXPECT_TRUE(under_way) << "the run never got under way";
    if (under_way) during();
    if (finish) {
      pipe.send("\nB\n");
      pipe.finish();
    }
    tool.join();
    return checked(result);
  }

  std::string input_name;
};

TEST_F(WindowsOutputWays, AHardLinkedOutputIsWrittenInPlaceOnlyOnceTheConversionIsWhole) {
  const std::string output = windows_path("out.txt");
  write_bytes(path("out.txt"), "the old output");
  ASSERT_TRUE(CreateHardLinkW(wide(path("other.txt")).c_str(), wide(output).c_str(), nullptr));
  ToolResult result = run_fed(output, [&] {
    // Read as most programs do, sharing reading and writing but not deletion.
    EXPECT_EQ(read_bytes(output), "the old output") << "untouched while the input is read";
  }, true);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + report(input_name, 5, output, 7, line_end));
  EXPECT_EQ(read_bytes(path("out.txt")), CONVERTED);
  EXPECT_EQ(read_bytes(path("other.txt")), CONVERTED) << "the other name shows it too";
  EXPECT_EQ(file_index(wide(output)), file_index(wide(path("other.txt"))));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "other.txt", "out.txt"}));
}

TEST_F(WindowsOutputWays, AnOutputWrittenInPlaceIsWholeWhenTheRunIsEndedPartWay) {
  const std::string output = windows_path("out.txt");
  write_bytes(path("out.txt"), "the old output");
  ASSERT_TRUE(CreateHardLinkW(wide(path("other.txt")).c_str(), wide(output).c_str(), nullptr));
  // The input never ends: the runner ends the tool from outside (TerminateProcess).
  ToolResult result = run_fed(output, [] {}, false, 8000);
  EXPECT_EQ(result.status, -1);
  EXPECT_EQ(read_bytes(path("out.txt")), "the old output");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "other.txt", "out.txt"}))
      << "the temporary file goes with the process";
}

TEST_F(WindowsOutputWays, AnOutputReadByAProgramThatSharesNoDeletionIsWrittenInPlace) {
  write_bytes(path("out.txt"), "the old output");
  const unsigned long long before = file_index(wide(path("out.txt")));
  HANDLE reader = CreateFileW(wide(path("out.txt")).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ToolResult result = run({"in.txt", "out.txt"});
  std::string seen(64, '\0');
  DWORD count = 0;
  ReadFile(reader, seen.data(), static_cast<DWORD>(seen.size()), &count, nullptr);
  seen.resize(count);
  CloseHandle(reader);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + report("in.txt", 5, "out.txt", 7, line_end));
  EXPECT_EQ(seen, CONVERTED) << "the reader's own file has the conversion";
  EXPECT_EQ(file_index(wide(path("out.txt"))), before);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "out.txt"}));
}

TEST_F(WindowsOutputWays, ASymbolicLinkStaysALinkAndItsTargetGetsTheConversion) {
  std::filesystem::create_directories(path("sub"));
  write_bytes(path("sub/target.txt"), "the old target");
  const std::wstring link = wide(path("out.txt"));
  const std::string reason = make_symbolic_link(link, "sub\\target.txt");
  if (!reason.empty()) GTEST_SKIP() << reason;
  ASSERT_EQ(read_bytes(path("out.txt")), "the old target");
  const bool shown_as_link = (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  ToolResult result = run({"in.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, banner(line_end) + report("in.txt", 5, "out.txt", 7, line_end));
  EXPECT_EQ(read_bytes(path("sub/target.txt")), CONVERTED);
  EXPECT_EQ(file_index(link), file_index(wide(path("sub/target.txt")))) << "the link leads to it still";
  if (shown_as_link) {
    EXPECT_NE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "still a link";
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "out.txt", "sub"}));
  EXPECT_EQ(names_in(path("sub")), std::vector<std::string>{"target.txt"});
}

TEST_F(WindowsOutputWays, AFileThatTookANewOutputsNameMeanwhileIsLeftAlone) {
  const std::string output = windows_path("out.txt");
  ToolResult result = run_fed(output, [&] { write_bytes(path("out.txt"), "another program's file"); }, true);
  EXPECT_EQ(result.status, 8);
  EXPECT_EQ(result.output, banner(line_end) + write_failure(output, line_end));
  EXPECT_EQ(read_bytes(path("out.txt")), "another program's file");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "out.txt"}));
}

TEST_F(WindowsOutputWays, AnOutputWithAccessEntriesOfItsOwnKeepsThemAndIsWrittenInPlace) {
  write_bytes(path("out.txt"), "the old output");
  write_bytes(path("plain.txt"), "a file as a new one is made");
  const std::wstring output = wide(path("out.txt"));
  ASSERT_TRUE(add_own_access_entry(output));
  const std::string own_list = access_list(output);
  // Wine keeps no such entry: it turns the list into the file's Unix mode,
  // and derives the list it shows from the owner's bits alone.
  if (own_list == access_list(wide(path("plain.txt")))) {
    GTEST_SKIP() << "the system keeps no access entry of a file's own here (Wine)";
  }
  const unsigned long long before = file_index(output);
  ToolResult result = run({"in.txt", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_bytes(path("out.txt")), CONVERTED);
  EXPECT_EQ(access_list(output), own_list);
  EXPECT_EQ(file_index(output), before) << "written in place";
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "out.txt", "plain.txt"}));
}

TEST_F(WindowsOutputWays, ARunEndedFromOutsideLeavesNoNewFileBehind) {
  const std::string output = windows_path("out.txt");
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "a replaced output" : "a new output");
    if (existing) {
      write_bytes(path("out.txt"), "the old output");
    } else {
      std::filesystem::remove(path("out.txt"));
    }
    // The input never ends: the runner ends the tool from outside (TerminateProcess), which no handler sees.
    ToolResult result = run_fed(output, [] {}, false, 8000);
    EXPECT_EQ(result.status, -1);
    const std::vector<std::string> left =
        existing ? std::vector<std::string>{"in.txt", "out.txt"} : std::vector<std::string>{"in.txt"};
    EXPECT_TRUE(wait_until([&] { return names_in(dir.path()) == left; }, 10000))
        << "the new file goes with the process";
    if (existing) {
      EXPECT_EQ(read_bytes(path("out.txt")), "the old output");
    }
  }
}

TEST_F(WindowsOutputWays, AnOutputHeldByAProgramThatSharesDeletionGetsTheConversionInPlace) {
  // Held as it is when the run begins: a reader sharing everything, and one
  // that asked for no access to the bytes at all. Neither stops a deletion
  // open, but both keep a move from replacing the file.
  for (DWORD access : {DWORD{GENERIC_READ}, DWORD{FILE_READ_ATTRIBUTES}}) {
    SCOPED_TRACE(access == GENERIC_READ ? "a reader" : "a holder of attributes");
    write_bytes(path("out.txt"), "the old output");
    const unsigned long long before = file_index(wide(path("out.txt")));
    HANDLE holder = CreateFileW(wide(path("out.txt")).c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ToolResult result = run({"in.txt", "out.txt"});
    BY_HANDLE_FILE_INFORMATION held = {};
    GetFileInformationByHandle(holder, &held);
    CloseHandle(holder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, banner(line_end) + report("in.txt", 5, "out.txt", 7, line_end));
    EXPECT_EQ(read_bytes(path("out.txt")), CONVERTED);
    EXPECT_EQ(file_index(wide(path("out.txt"))), before) << "written in place";
    EXPECT_EQ(held.nFileSizeLow, CONVERTED.size()) << "the holder's own file has the conversion";
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "out.txt"}));
  }
}

// Gives `name` something a new file made beside it would not have; "" when
// given, else why the system here cannot keep it.
std::string give_alternate_stream(const std::wstring& name) {
  HANDLE stream = CreateFileW((name + L":tag").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stream == INVALID_HANDLE_VALUE) {
    return "the file system keeps no alternate data stream here (NTFS streams cannot be tried under Wine)";
  }
  DWORD written = 0;
  WriteFile(stream, "kept", 4, &written, nullptr);
  CloseHandle(stream);
  // Wine makes a file of that name beside it instead: the file itself lists no such stream.
  WIN32_FIND_STREAM_DATA found;
  HANDLE search = FindFirstStreamW(name.c_str(), FindStreamInfoStandard, &found, 0);
  bool listed = false;
  for (bool more = search != INVALID_HANDLE_VALUE; more && !listed; more = FindNextStreamW(search, &found)) {
    listed = std::wstring(found.cStreamName) == L":tag:$DATA";
  }
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  if (!listed) {
    DeleteFileW((name + L":tag").c_str());
    return "the file lists no alternate data stream here (NTFS streams cannot be tried under Wine)";
  }
  return "";
}
std::string give_encryption(const std::wstring& name) {
  if (!EncryptFileW(name.c_str()) || !(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_ENCRYPTED)) {
    return "the file system encrypts no file here (EFS cannot be tried under Wine)";
  }
  return "";
}
std::string give_compression(const std::wstring& name) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  USHORT format = COMPRESSION_FORMAT_DEFAULT;
  DWORD returned = 0;
  bool set = file != INVALID_HANDLE_VALUE && DeviceIoControl(file, FSCTL_SET_COMPRESSION, &format, sizeof format,
                                                             nullptr, 0, &returned, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!set || !(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_COMPRESSED)) {
    return "the file system compresses no file here (NTFS compression cannot be tried under Wine)";
  }
  return "";
}

TEST_F(WindowsOutputWays, AnOutputWithWhatANewFileWouldLoseIsWrittenInPlace) {
  struct Case {
    const char* what;
    std::string (*give)(const std::wstring&);
    DWORD attribute;  // the attribute it shows, 0 for a stream
  };
  std::string skipped;
  for (const Case& each : {Case{"an alternate data stream", give_alternate_stream, 0},
                           Case{"encryption", give_encryption, FILE_ATTRIBUTE_ENCRYPTED},
                           Case{"compression", give_compression, FILE_ATTRIBUTE_COMPRESSED}}) {
    SCOPED_TRACE(each.what);
    std::filesystem::remove(path("out.txt"));
    write_bytes(path("out.txt"), "the old output");
    const std::wstring output = wide(path("out.txt"));
    const std::string reason = each.give(output);
    if (!reason.empty()) {
      skipped += std::string(each.what) + ": " + reason + "; ";
      continue;
    }
    const unsigned long long before = file_index(output);
    ToolResult result = run({"in.txt", "out.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_bytes(path("out.txt")), CONVERTED);
    EXPECT_EQ(file_index(output), before) << "written in place";
    if (each.attribute != 0) {
      EXPECT_NE(GetFileAttributesW(output.c_str()) & each.attribute, 0u);
    } else {
      EXPECT_EQ(read_bytes(path("out.txt") + ":tag"), "kept");
    }
  }
  if (skipped.size() > 0) GTEST_SKIP() << skipped;
}

}  // namespace
