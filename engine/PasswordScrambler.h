#pragma once
// Reversible scrambling of stored secrets (passwords, account texts, pass
// phrases), so that they do not appear in plain sight in stored files.
// Scrambling is not encryption: anyone with this code can read the text back.
//
// Forms, told apart by the first character:
//   "$"  the current form: "$" and the base64 text of the scrambled bytes
//   "#"  older: "#" and the scrambled bytes themselves
//   "*"  older: "*" and the text with each byte combined with a second key
//   other: plain text.
#include "XString.h"

// Replaces the text (null counts as empty) by its "$" form; at most the
// first 512 bytes are scrambled.
void ScramblePassword(XString& text);
// Replaces a text in any scrambled form by its plain text (at most 512
// bytes); other texts stay as they are.
void UnscramblePassword(XString& text);
// True for the mark of the current form, "$".
bool IsScrambledPassword(char firstCharacter);
