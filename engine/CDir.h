#pragma once
// Name masks: "*" stands for any run of characters; matching ignores case.
// Used by remote find (with prefix matching) and by the list of name
// extensions that are transferred as text.
#include <cstdint>
#include <string>
#include <vector>

class CDir {
public:
    static constexpr int kMaxPieces = 15;

    // Replaces the mask. With prefixMatch a mask without a final "*" also
    // matches the names that begin with it. Only the first 15 pieces between
    // stars count. Always true.
    bool SetPattern(const char* mask, bool prefixMatch);

    // The name's extension (the text after its last ".") equals one piece.
    bool MatchesExtension(const char* name) const;
    // The name fits the mask; a mask without pieces matches every name.
    bool MatchesPattern(const char* name) const;

    int32_t PieceCount() const { return pieceCount; }
    const std::string& Piece(int i) const { return pieces[static_cast<size_t>(i)]; }
    bool LeadingStar() const { return leadingStar; }
    bool TrailingStar() const { return trailingStar; }

private:
    std::string pattern; // the mask in upper case
    int32_t pieceCount = 0;
    std::vector<std::string> pieces; // the parts between stars, empty ones skipped
    bool leadingStar = false;
    bool trailingStar = false;
};

// A singly linked list of masks; the list owns its masks.
struct SDir {
    CDir* dir = nullptr;
    SDir* next = nullptr;
};

// Frees every node of the list and its mask.
void FreeDirList(SDir* list);
