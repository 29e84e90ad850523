// Texts of the ZORUSB20 result codes and of the board's status codes, shared by the programs' board layers.
#pragma once
#include <cstdint>
#include <string>

// The text of a library result; codes the library does not name are shown as "Win32APIエラー：%x".
std::string ZorUsb20ResultText(std::uint32_t code);
// The text of a status code of the board (the low bits of a BoardStatus word).
std::string ZorUsb20StatusText(std::uint32_t code);
