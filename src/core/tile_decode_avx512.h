// Sheet decoding of 8 x 8 tiles with AVX-512 (VBMI) and GFNI instructions, on processors that have them.
#pragma once

#include "core/tile_decode.h"

namespace ktm::avx512 {

// Whether this processor runs the kernels.
bool available();
// The sheet decoder for a format (decoded as 8 x 8 tiles); nullptr when the processor lacks the
// instructions or for tt4bit4x4.
tiledecode::TSheetDecoder sheetDecoder(TTileType type);

} // namespace ktm::avx512
