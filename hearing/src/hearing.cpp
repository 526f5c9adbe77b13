/*
 * Strips a heard line down to the coach's own words and hands them to the right decoder. hear()
 * peels from the outside in: line end, cycle, speaker, closing parenthesis, then the freeform
 * wrapper; readCoachText() picks the decoder by the first word. The cycle and side are put on the
 * result last.
 */
#include "kestro_hearing/hearing.h"

#include <string>

#include "fitness_text.h"
#include "text_reader.h"

namespace kestro_hearing {

namespace {

bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

bool endsWith(std::string_view text, std::string_view tail) {
    // Without the size test the subtraction would wrap around and substr() would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

Heard failed(const std::string& why) {
    Heard heard;
    heard.kind = Kind::ERROR;
    heard.error = why;
    return heard;
}

}  // namespace

Heard readCoachText(std::string_view text) {
    Heard heard;
    heard.kind = Kind::OTHER_COACH;
    if (startsWith(text, "(player_types ")) {
        readPlayerTypes(text, heard);
        return heard;
    }
    // "(kfit" with a version number is ours; any other word is another coach message.
    TextReader in(text);
    long version = 0;
    // A word such as "(kfitness " has no number here and stays OTHER_COACH, while "(kfit2 " is an
    // error.
    if (!in.take("(kfit") || !in.number(4, version) || !in.take(" ")) return heard;
    if (version != 1) {
        return failed("fitness message of format version " + std::to_string(version) +
                      ": this decoder reads version 1");
    }
    // The whole text goes on, prefix included, since the check sum counts positions from its first
    // character.
    readFitness(text, heard);
    return heard;
}

Heard hear(std::string_view line) {
    while (!line.empty() && (line.back() == '\0' || line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    TextReader in(line);
    if (!in.take("(hear ")) return Heard();
    long cycle = 0;
    if (!in.number(9, cycle) || !in.take(" ")) return failed("hear line: no cycle");
    char side = 0;
    if (in.take("online_coach_left ")) {
        side = 'l';
    } else if (in.take("online_coach_right ")) {
        side = 'r';
    } else {
        return Heard();  // a player, the referee, the trainer, ourselves
    }
    const auto fail = [&](const std::string& why) {
        Heard heard = failed(why);
        heard.heard_cycle = cycle;
        heard.coach_side = side;
        return heard;
    };
    if (!endsWith(in.rest(), ")")) return fail("hear line: no closing parenthesis");
    std::string_view body = in.rest().substr(0, in.left() - 1);

    // Protocol 7 on: (freeform "TEXT"); a coach below 7 heard from 7 on: "TEXT"; below 7
    // both sides: TEXT as it was said.
    Heard heard;
    if (startsWith(body, "(freeform ")) {
        // The opening is 11 characters and the end 2. A body of 12, (freeform "), passes both
        // tests with one shared quote, and size() - 13 would wrap around.
        if (!startsWith(body, "(freeform \"") || !endsWith(body, "\")") || body.size() < 13) {
            return fail("hear line: malformed freeform message");
        }
        body = body.substr(11, body.size() - 13);
    } else if (body.size() >= 2 && body.front() == '"' && body.back() == '"') {
        body = body.substr(1, body.size() - 2);
    } else if (!startsWith(body, "(kfit") && !startsWith(body, "(player_types ")) {
        heard.kind = Kind::OTHER_COACH;  // other clang messages, (unsupported_clang)
        // Emptied so that the quote test and readCoachText() below are passed over and OTHER_COACH
        // stands.
        body = std::string_view();
    }
    if (body.find('"') != std::string_view::npos) {
        return fail("hear line: a quote inside the coach's text");
    }
    if (!body.empty()) heard = readCoachText(body);
    // Set after readCoachText(), whose fresh Heard replaces the earlier one.
    heard.heard_cycle = cycle;
    heard.coach_side = side;
    return heard;
}

Heard hear(const char* text, std::size_t length) {
    if (text == nullptr) return Heard();
    return hear(std::string_view(text, length));
}

}  // namespace kestro_hearing
