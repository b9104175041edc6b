/*
 * Turns recognised words into punctuated text using a per-language table of spoken commands.
 * applySpokenCommands splits the text on spaces. At each position matchAt tries the table's
 * entries in order and takes the first one whose words all match; a matched command writes its
 * text, and any other word is copied with a separating space. Two flags carry state from word to
 * word: sentenceStart, which capitalises the next word, and lineStart, which suppresses the space
 * before it.
 */
#include "devserver/speech/spoken_commands.h"

#include <QStringList>

#include <span>

namespace parlo::devserver {

namespace {

// A mark attaches to the preceding word with no space. A line break also strips trailing spaces
// and stops the next word from getting a space.
enum class Kind { mark, lineBreak };

struct Command {
    const char* words;  // lower case, separated by one space
    const char* text;
    Kind kind;
    bool endsSentence;
};

// matchAt takes the first matching entry, so order decides between entries whose words overlap.
constexpr Command kEnglish[] = {
    {"new paragraph", "\n\n", Kind::lineBreak, true},
    {"new line", "\n", Kind::lineBreak, false},
    {"full stop", ".", Kind::mark, true},
    {"period", ".", Kind::mark, true},
    {"question mark", "?", Kind::mark, true},
    {"exclamation mark", "!", Kind::mark, true},
    {"comma", ",", Kind::mark, false},
};

constexpr Command kGerman[] = {
    {"neuer absatz", "\n\n", Kind::lineBreak, true},
    {"neue zeile", "\n", Kind::lineBreak, false},
    {"punkt", ".", Kind::mark, true},
    {"fragezeichen", "?", Kind::mark, true},
    {"ausrufezeichen", "!", Kind::mark, true},
    {"komma", ",", Kind::mark, false},
};

// Every language other than German uses the English table.
std::span<const Command> commandsOf(SpeechLanguage language) {
    return language == SpeechLanguage::german ? std::span<const Command>(kGerman)
                                              : std::span<const Command>(kEnglish);
}

// The command whose words start at `index`, and how many words it takes.
const Command* matchAt(const QStringList& words, qsizetype index, std::span<const Command> commands,
                       qsizetype* length) {
    for (const Command& command : commands) {
        // Each entry's words are split again on every call.
        const QStringList parts = QString::fromLatin1(command.words).split(QLatin1Char(' '));
        // An entry that would run past the last word is skipped, so a trailing "new" cannot match
        // "new line".
        if (index + parts.size() > words.size()) {
            continue;
        }
        bool same = true;
        for (qsizetype i = 0; i < parts.size() && same; ++i) {
            // Whole words must match, ignoring case: "Comma" matches, "commas" does not.
            same = words[index + i].compare(parts[i], Qt::CaseInsensitive) == 0;
        }
        if (same) {
            *length = parts.size();
            return &command;
        }
    }
    return nullptr;
}

QString capitalised(const QString& word) {
    // Only the first character changes: "hello" becomes "Hello".
    return word.isEmpty() ? word : word.front().toUpper() + word.mid(1);
}

}  // namespace

QString applySpokenCommands(const QString& text, SpeechLanguage language) {
    // Empty parts are skipped, so runs of spaces count as one.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::span<const Command> commands = commandsOf(language);
    QString out;
    // Starts true, so the first word is capitalised.
    bool sentenceStart = true;
    bool lineStart = true;  // no space before the next word
    for (qsizetype index = 0; index < words.size();) {
        qsizetype length = 0;
        if (const Command* command = matchAt(words, index, commands, &length)) {
            if (command->kind == Kind::lineBreak) {
                // A line ends without the spaces before it.
                while (out.endsWith(QLatin1Char(' '))) {
                    out.chop(1);
                }
                lineStart = true;
            } else {
                lineStart = false;
            }
            out += QLatin1String(command->text);
            // Only ever set here, never cleared by a command, so a comma after a full stop still
            // leaves the next word capitalised.
            sentenceStart = sentenceStart || command->endsSentence;
            index += length;
            continue;
        }
        QString word = words[index];
        // The pronoun and its contractions ("i'm", "i'll") are always capitalised.
        if (language == SpeechLanguage::english &&
            (word == QLatin1String("i") || word.startsWith(QLatin1String("i'")))) {
            word[0] = QLatin1Char('I');
        }
        // For "hello comma new line world", no space goes before "world" after the line break. The
        // result is "Hello,\nworld", lower case because "new line" does not end a sentence.
        if (!lineStart && !out.isEmpty()) {
            out += QLatin1Char(' ');
        }
        out += sentenceStart ? capitalised(word) : word;
        sentenceStart = false;
        lineStart = false;
        ++index;
    }
    return out;
}

}  // namespace parlo::devserver
