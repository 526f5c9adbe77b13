/*
 * Turns a decoded fitness message into one line of JSON, built by plain appending. Each optional
 * number goes through value(), which writes null or calls the formatter it is given, rate() or
 * stamina().
 */
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "kestro_hearing/hearing.h"

namespace kestro_hearing {

namespace {

// A share or rate to four decimals at most, with one decimal at least: 1.0, 0.87, 0.762.
std::string rate(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.4f", value);
    std::string text(buffer);
    // Stops at the digit after the point: 0.8700 becomes 0.87, 1.0000 becomes 1.0.
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') {
        text.pop_back();
    }
    return text;
}

std::string stamina(double value) {
    char buffer[32];
    // Rounds to a whole number, so 7804.9 is written as 7805.
    std::snprintf(buffer, sizeof(buffer), "%.0f", value);
    return buffer;
}

std::string value(const std::optional<double>& v, std::string (*format)(double)) {
    // JSON has no infinity or NaN, so such a value becomes null like one not given.
    return v && std::isfinite(*v) ? format(*v) : "null";
}

}  // namespace

std::string toJson(const Heard& heard) {
    if (heard.kind != Kind::FITNESS) return std::string();
    // Nothing here needs escaping: only fixed text and numbers are written.
    std::string json = "{\"heard\": " + std::to_string(heard.heard_cycle) +
                       ", \"for\": " + std::to_string(heard.for_cycle) + ", \"side\": \"" +
                       (heard.coach_side == 'r' ? "r" : "l") + "\", \"players\": [";
    for (std::size_t i = 0; i < heard.players.size(); ++i) {
        const Entry& e = heard.players[i];
        if (i > 0) json += ", ";
        json += std::string("{\"side\": \"") + (e.side == 'r' ? "r" : "l") +
                "\", \"unum\": " + std::to_string(e.unum) +
                ", \"stamina\": " + value(e.stamina, stamina) +
                ", \"capacity\": " + value(e.capacity, rate) +
                ", \"recovery\": " + value(e.recovery, rate) +
                ", \"effort\": " + value(e.effort, rate) +
                ", \"known\": " + (e.known ? "true" : "false") + "}";
    }
    return json + "]}";
}

}  // namespace kestro_hearing
