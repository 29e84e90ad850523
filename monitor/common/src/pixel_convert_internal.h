// Kernels behind BgrConverter, one set per instruction set.
#pragma once
#include "common/pixel_convert.h"

namespace pix::detail {

using RowFunction = BgrConverter::RowFunction;

// Scalar kernels: the reference, and the tails of the vector kernels.
void ScalarYuv422(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width);
void ScalarYuv444(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width);
void ScalarRgb565(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width);
void ScalarGrey8(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width);
void ScalarGrey16(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width);
void ScalarGrey24(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width);
void ScalarBgr24(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width);

// The AVX2 kernel of a source layout, or null when there is none (or no AVX2 on this build).
RowFunction Avx2Row(BgrRowFormat::Source source);
bool CpuHasAvx2();

}  // namespace pix::detail
