#include "platform/process.hpp"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>
#include <windows.h>

#include "platform/os_error.hpp"
#include "platform/win32/program_lookup.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/windows_command_line.hpp"

namespace tessellor::platform {
namespace {

// Children start one at a time: while one start is under way, its child's
// pipe ends are inheritable, and no other start may hand them on.
std::mutex& start_lock() {
  static auto* lock = new std::mutex;  // never destroyed: threads may outlive main
  return *lock;
}

bool holds_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

std::u16string to_u16(std::string_view utf8) {
  const std::wstring wide = to_wide(utf8);
  return std::u16string(wide.begin(), wide.end());
}

Result<OwnedHandle> inheritable_copy(DWORD which) {
  const HANDLE own = GetStdHandle(which);
  // No such stream (a windowed program): the child gets none either.
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return OwnedHandle();
  HANDLE copy;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return fail(os_error_text(static_cast<int>(GetLastError())));
  return OwnedHandle(copy);
}

Result<OwnedHandle> open_null() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr);
  if (null == INVALID_HANDLE_VALUE) return fail(os_error_text(static_cast<int>(GetLastError())));
  return OwnedHandle(null);
}

struct PipePair {
  OwnedHandle read, write;
};

// Neither end inheritable; the child's end becomes so just before the start.
// The buffer holds what a Linux pipe holds: the system's default of a few
// kilobytes would make a child that writes a burst wait for the reader.
Result<PipePair> make_pipe() {
  HANDLE read, write;
  if (!CreatePipe(&read, &write, nullptr, 64 * 1024))
    return fail(os_error_text(static_cast<int>(GetLastError())));
  return PipePair{OwnedHandle(read), OwnedHandle(write)};
}

Result<void> make_inheritable(const OwnedHandle& handle) {
  if (!SetHandleInformation(handle.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    return fail(os_error_text(static_cast<int>(GetLastError())));
  return {};
}

// Names the handles the child may inherit, so that no other inheritable
// handle of the shell reaches it.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  ~HandleList() {
    if (ready_) DeleteProcThreadAttributeList(list());
  }

  Result<LPPROC_THREAD_ATTRIBUTE_LIST> make() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!InitializeProcThreadAttributeList(list(), 1, 0, &size))
      return fail(os_error_text(static_cast<int>(GetLastError())));
    ready_ = true;
    if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr))
      return fail(os_error_text(static_cast<int>(GetLastError())));
    return list();
  }

 private:
  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool ready_ = false;
};

}  // namespace

// An empty handle is never handed to the system: a null handle only fails,
// but no call is the plainer promise.
Result<void> ProcessHandle::terminate() {
  if (!valid()) return fail(os_error_text(ERROR_INVALID_HANDLE));
  if (!TerminateProcess(reinterpret_cast<HANDLE>(native_), 1))
    return fail(os_error_text(static_cast<int>(GetLastError())));
  return {};
}

Result<int> ProcessHandle::wait() {
  if (exited_) return exit_code_;
  if (!valid()) return fail(os_error_text(ERROR_INVALID_HANDLE));
  const HANDLE process = reinterpret_cast<HANDLE>(native_);
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0)
    return fail(os_error_text(static_cast<int>(GetLastError())));
  DWORD code;
  if (!GetExitCodeProcess(process, &code)) return fail(os_error_text(static_cast<int>(GetLastError())));
  exited_ = true;
  exit_code_ = static_cast<int>(code);
  return exit_code_;
}

// The handle keeps the process object, not the process: closing it lets the
// process run on.
void ProcessHandle::close() {
  if (valid()) CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, 0)));
}

Result<Child> spawn(const Command& command) {
  if (holds_nul(command.program)) return fail("nul byte found in provided data");
  for (const auto& arg : command.args)
    if (holds_nul(arg)) return fail("nul byte found in provided data");
  // No file name holds a quote, and the command line could not carry one.
  if (command.program.find('"') != std::string::npos) return fail("program not found");

  // Found here, not by CreateProcessW's own search, which would try the
  // current folder second.
  const auto program = find_program(to_wide(command.program));
  if (!program) return fail("program not found");

  std::vector<std::u16string> args;
  for (const auto& arg : command.args) args.push_back(to_u16(arg));
  std::u16string line = quote_command_line(to_u16(command.program), args);

  std::lock_guard lock(start_lock());
  Child child;
  OwnedHandle child_ends[3];
  const Stdio modes[3] = {command.in, command.out, command.err};
  const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    if (modes[i] == Stdio::inherit) {
      auto copy = inheritable_copy(standard[i]);
      if (!copy) return copy.failure();
      child_ends[i] = std::move(*copy);
    } else if (modes[i] == Stdio::null) {
      auto null = open_null();
      if (!null) return null.failure();
      child_ends[i] = std::move(*null);
    } else {
      auto pipe = make_pipe();
      if (!pipe) return pipe.failure();
      if (i == 0) {
        child_ends[i] = std::move(pipe->read);
        child.stdin_pipe.emplace(std::move(pipe->write));
      } else {
        child_ends[i] = std::move(pipe->write);
        (i == 1 ? child.stdout_pipe : child.stderr_pipe).emplace(std::move(pipe->read));
      }
      if (auto made = make_inheritable(child_ends[i]); !made) return made.failure();
    }
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_ends[0].get();
  startup.StartupInfo.hStdOutput = child_ends[1].get();
  startup.StartupInfo.hStdError = child_ends[2].get();

  std::vector<HANDLE> inherited;
  for (const auto& end : child_ends)
    if (end.valid()) inherited.push_back(end.get());
  HandleList handle_list(inherited);
  DWORD flags = command.hidden ? CREATE_NO_WINDOW : 0;
  if (!inherited.empty()) {
    auto list = handle_list.make();
    if (!list) return list.failure();
    startup.lpAttributeList = *list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program->c_str(), reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, !inherited.empty(),
                      flags, nullptr, nullptr, &startup.StartupInfo, &info)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return fail("program not found");
    return fail(os_error_text(static_cast<int>(code)));
  }
  child.process = ProcessHandle(reinterpret_cast<std::intptr_t>(info.hProcess));
  child.main_thread = OwnedHandle(info.hThread);
  return child;  // the child's ends close here: it has its own copies
}

}  // namespace tessellor::platform
