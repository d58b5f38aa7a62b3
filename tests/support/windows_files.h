// Windows files as the tests look at them while a run is under way: which
// file a name leads to, a bounded wait, and a named pipe fed part by part
// as the tool's input, so that a test can act in the middle of a run.
#ifndef DORVANEL_TESTS_SUPPORT_WINDOWS_FILES_H_
#define DORVANEL_TESTS_SUPPORT_WINDOWS_FILES_H_

#include <windows.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

// Which file a name leads to: the file system's number for it, 0 when it
// cannot be opened.
inline unsigned long long file_index(const std::wstring& name) {
  HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION information = {};
  bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &information);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return known ? (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow
               : 0;
}

// Asks `done` every 10 ms until it holds or `limit_ms` have passed; false then.
inline bool wait_until(const std::function<bool()>& done, DWORD limit_ms) {
  for (ULONGLONG start = GetTickCount64(); !done();) {
    if (GetTickCount64() - start > limit_ms) return false;
    Sleep(10);
  }
  return true;
}

// A named pipe (byte mode) whose server end the test writes; the tool opens
// its name as the input. Every wait is bounded, so a tool that never opens
// it fails the test instead of hanging it.
class FedInputPipe {
 public:
  FedInputPipe() {
    std::random_device random;
    name_ = "\\\\.\\pipe\\dorvanel-test-" + std::to_string(random()) + std::to_string(random());
    server_ = CreateNamedPipeW(std::filesystem::path(name_).wstring().c_str(),
                               PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                               1, 1 << 16, 1 << 16, 0, nullptr);
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    connection_.hEvent = event_;
    if (server_ != INVALID_HANDLE_VALUE && !ConnectNamedPipe(server_, &connection_)) {
      DWORD error = GetLastError();
      pending_ = error == ERROR_IO_PENDING;
      connected_ = error == ERROR_PIPE_CONNECTED;
    }
  }
  ~FedInputPipe() {
    if (pending_) CancelIo(server_);
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
    if (event_ != nullptr) CloseHandle(event_);
  }
  FedInputPipe(const FedInputPipe&) = delete;
  FedInputPipe& operator=(const FedInputPipe&) = delete;

  const std::string& name() const { return name_; }
  bool ready() const { return server_ != INVALID_HANDLE_VALUE && (pending_ || connected_); }

  // Waits for the reader to open the pipe.
  bool wait_for_reader(DWORD limit_ms) {
    if (pending_ && WaitForSingleObject(event_, limit_ms) == WAIT_OBJECT_0) {
      DWORD ignored = 0;
      pending_ = false;
      connected_ = GetOverlappedResult(server_, &connection_, &ignored, FALSE) != 0;
    }
    return connected_;
  }

  // Writes `bytes` into the pipe (it holds 64 KiB, so a small part never waits for the reader).
  bool send(const std::string& bytes) {
    OVERLAPPED writing = {};
    writing.hEvent = event_;
    ResetEvent(event_);
    DWORD written = 0;
    if (!WriteFile(server_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &writing) &&
        GetLastError() != ERROR_IO_PENDING) {
      return false;
    }
    return GetOverlappedResult(server_, &writing, &written, TRUE) && written == bytes.size();
  }

  // Ends the input: the reader meets the end of the pipe once it has read what was sent.
  void finish() {
    FlushFileBuffers(server_);
    DisconnectNamedPipe(server_);
    connected_ = false;
  }

 private:
  std::string name_;
  HANDLE server_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
  OVERLAPPED connection_ = {};
  bool pending_ = false;
  bool connected_ = false;
};

#endif  // DORVANEL_TESTS_SUPPORT_WINDOWS_FILES_H_
