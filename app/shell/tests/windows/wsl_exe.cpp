// Stands in for wsl.exe in the tests under Wine. Its "distribution" is the
// Linux host that runs Wine: `wsl.exe -e <program> <args…>` hands the
// program, its arguments and the three standard streams over a loopback
// connection to the host helper (wsl_host.py, listening on the port that
// TESSELLOR_WSL_HOST_PORT names), which runs the program and sends back its
// output, its errors and its exit status; this process then ends with that
// status, as wsl.exe does. A Windows program under Wine cannot reach a Linux
// one through pipes, hence the detour.
//
// As WSL shows Windows drives inside the distribution, an argument that is
// an absolute Windows path becomes the host path of the same file, and the
// tests' HOME (a Windows folder) is the program's HOME.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/wide_text.hpp"
#include "windows/console_record.hpp"
#include "windows/relay_protocol.hpp"
#include "windows/unix_path.hpp"

namespace {

namespace relay = tessellor::testing_support::relay;
using tessellor::platform::to_utf8;

SOCKET host = INVALID_SOCKET;
HANDLE input_taken = nullptr;  // set when the host has passed the last input on

void say(std::string_view text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

[[noreturn]] void give_up(std::string_view why) {
  say("wsl.exe: " + std::string(why) + "\n");
  ExitProcess(1);
}

bool send_all(const char* data, std::size_t size) {
  while (size > 0) {
    const int sent = send(host, data, static_cast<int>(size), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool send_frame(char kind, std::string_view payload) {
  char header[5] = {kind};
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) header[1 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return send_all(header, sizeof header) && send_all(payload.data(), payload.size());
}

void write_all(HANDLE stream, std::string_view bytes) {
  // A reader that has gone away loses the rest, as a Linux program's would.
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0)
      return;
    bytes.remove_prefix(written);
  }
}

// Standard input goes to the host as it arrives, on a thread of its own.
DWORD WINAPI forward_input(void*) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !ReadFile(input, buffer, sizeof buffer, &got, nullptr) ||
        got == 0)
      break;
    if (!send_frame(relay::input, std::string_view(buffer, got))) return 0;
    WaitForSingleObject(input_taken, INFINITE);
  }
  send_frame(relay::input_end, {});
  return 0;
}

std::string host_form(const wchar_t* text, bool* was_path) {
  *was_path = false;
  if (tessellor::testing_support::is_windows_path(text)) {
    if (auto path = tessellor::testing_support::unix_path(text)) {
      *was_path = true;
      return *path;
    }
  }
  return to_utf8(text);
}

void connect_to_host() {
  const char* port = std::getenv("TESSELLOR_WSL_HOST_PORT");
  if (port == nullptr) give_up("TESSELLOR_WSL_HOST_PORT is not set: no host helper to run the program");
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) give_up("no sockets");
  host = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (host == INVALID_SOCKET || connect(host, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    give_up("cannot reach the host helper on port " + std::string(port));
  const BOOL on = TRUE;
  setsockopt(host, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace

int wmain() {
  int argc;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3 || std::wstring_view(argv[1]) != L"-e") give_up("usage: wsl.exe -e <program> [argument...]");
  // Labelled by sh's option: "-c" for the install check and the install,
  // "-lc" for the start of tsd.
  tessellor::testing_support::append_console_record(argc > 3 ? to_utf8(argv[3]) : "");

  connect_to_host();
  for (int i = 2; i < argc; ++i) {
    bool was_path;
    const std::string arg = host_form(argv[i], &was_path);
    if (!send_frame(was_path ? relay::host_path : relay::argument, arg)) give_up("lost the host helper");
  }
  wchar_t home[32768];
  if (const DWORD length = GetEnvironmentVariableW(L"HOME", home, 32768); length > 0 && length < 32768) {
    bool was_path;
    send_frame(relay::home, host_form(home, &was_path));
  }
  wchar_t directory[32768];
  if (const DWORD length = GetCurrentDirectoryW(32768, directory); length > 0 && length < 32768) {
    if (auto path = tessellor::testing_support::unix_path(directory)) send_frame(relay::directory, *path);
  }
  if (!send_frame(relay::run, {})) give_up("lost the host helper");

  input_taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const HANDLE thread = CreateThread(nullptr, 0, forward_input, nullptr, 0, nullptr);
  if (thread == nullptr) give_up("cannot start the input thread");
  CloseHandle(thread);

  // Frames are taken in large gulps and the output of each gulp written at
  // once: a program that writes many small lines must not find them held up
  // here, where a terminated wsl.exe would lose them.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  std::string received;
  std::vector<char> chunk(1 << 18);
  for (;;) {
    const int got = recv(host, chunk.data(), static_cast<int>(chunk.size()), 0);
    if (got <= 0) give_up("the host helper went away");
    received.append(chunk.data(), static_cast<std::size_t>(got));

    std::string out, err;
    std::size_t at = 0;
    while (received.size() - at >= 5) {
      std::uint32_t length = 0;
      for (int i = 0; i < 4; ++i) length |= std::uint32_t(static_cast<unsigned char>(received[at + 1 + i])) << (8 * i);
      if (received.size() - at - 5 < length) break;
      const char kind = received[at];
      const std::string_view payload(received.data() + at + 5, length);
      at += 5 + length;
      switch (kind) {
        case relay::output: out += payload; break;
        case relay::error: err += payload; break;
        case relay::taken: SetEvent(input_taken); break;
        case relay::exit_status: {
          write_all(output, out);
          write_all(error, err);
          std::uint32_t status = 0;
          for (int i = 0; i < 4 && i < static_cast<int>(payload.size()); ++i)
            status |= std::uint32_t(static_cast<unsigned char>(payload[i])) << (8 * i);
          ExitProcess(status);
        }
        default: give_up("unknown frame from the host helper");
      }
    }
    received.erase(0, at);
    write_all(output, out);
    write_all(error, err);
  }
}
