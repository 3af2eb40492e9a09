#pragma once
// A stream over bytes in memory that hands them to the readers a few at a
// time, as a file's blocks would at their edges: the lexer and the parser
// run over the window they are given and must read the same values however
// the bytes are cut into windows.

#include <algorithm>
#include <cstdint>
#include <string>

#include "syntax/Stream.h"

namespace pqtest {

class TChoppedStream : public pq::TStream {
public:
    TChoppedStream(std::string data, int64_t piece) : FData(std::move(data)), FPiece(std::max<int64_t>(piece, 1)) {
        MoveTo(0);
    }
    int64_t Size() const override { return static_cast<int64_t>(FData.size()); }

protected:
    bool Fill() override {
        const int64_t position = Position();
        if (position < 0 || position >= Size()) return false;
        const auto* data = reinterpret_cast<const uint8_t*>(FData.data());
        FBegin = FCur = data + position;
        FEnd = data + std::min(position + FPiece, Size());
        FWindowStart = position;
        return true;
    }
    void MoveTo(int64_t position) override {
        FBegin = FCur = FEnd = reinterpret_cast<const uint8_t*>(FData.data());
        FWindowStart = position;
    }

private:
    std::string FData;
    int64_t FPiece;
};

}  // namespace pqtest
