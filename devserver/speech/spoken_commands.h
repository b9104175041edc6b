#pragma once

#include <QString>

namespace parlo::devserver {

enum class SpeechLanguage { english, german };

// Turns dictated punctuation and layout words into characters ("hello comma world period" is
// "Hello, world.") and capitalises each sentence start: the first word, the word after . ? !
// and after a new paragraph. The words are those of `language`; case does not matter.
QString applySpokenCommands(const QString& text, SpeechLanguage language);

}  // namespace parlo::devserver
