// Kernels behind BgrConverter, one set per instruction set.
#pragma once
#include "pix/pixel_convert.h"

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

// The plug-in picture's 4:2:2 to 4:4:4 rule written plainly, for any byte order.
void ReferenceYuv422ToYuv444Averaged(const std::uint8_t *src, std::uint8_t *dst, int width, Yuv422Order o);
// Converts the leading pixels of a row, 32 at a time, for as long as the pair after them lies in the
// row; returns how many it converted (an even number; 0 without AVX2 or for an order other than the
// frame store's four). With `stream`, streams its stores where dst is 32-byte aligned.
int Avx2Yuv422ToYuv444Averaged(const std::uint8_t *src, std::uint8_t *dst, int width, Yuv422Order order,
                               bool stream);

// The AVX2 kernel of a source layout, or null when there is none (or no AVX2 on this build); with
// `stream`, one whose stores bypass the cache where the row starts 32-byte aligned.
RowFunction Avx2Row(BgrRowFormat::Source source, bool stream = false);
bool CpuHasAvx2();

}  // namespace pix::detail
