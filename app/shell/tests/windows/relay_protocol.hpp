#pragma once
// Frames between the wsl.exe stand-in and its host helper (wsl_host.py),
// over one loopback TCP connection: a kind byte, a 32-bit little-endian
// length, then that many bytes.
//
// Stand-in to helper, first: argument for each argument of the program
// (host_path for one that was a Windows path, now a host path), optionally
// home and directory, then run. After that: input with bytes of its
// standard input, input_end once that input has ended.
// Helper to stand-in: output and error with the bytes of the program's
// standard output and error, then exit_status with its exit status (4 bytes).
// Each input frame is answered by taken once the program's input pipe has
// taken it all, and the stand-in reads no more of its own input until then:
// bytes that a program does not read pile up in the shell's pipe, as they
// would with WSL, not in the connection.

namespace tessellor::testing_support::relay {

inline constexpr char argument = 'A';
inline constexpr char host_path = 'X';
inline constexpr char home = 'H';
inline constexpr char directory = 'C';
inline constexpr char run = 'R';
inline constexpr char input = 'I';
inline constexpr char input_end = 'i';
inline constexpr char output = 'O';
inline constexpr char error = 'E';
inline constexpr char exit_status = 'Q';
inline constexpr char taken = 'T';

}  // namespace tessellor::testing_support::relay
