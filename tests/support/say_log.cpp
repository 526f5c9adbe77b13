/*
 * Turns a say log into SayRecord values, one line at a time. readSayLog fetches a line, JsonReader
 * parses it into a tree of Json nodes, and toRecord picks the known fields out of that tree. The
 * first line that fails either step ends the reading with an error giving the path and line
 * number, and the records before it remain in the output.
 */
#include "tests/support/say_log.h"

#include <zlib.h>

#include <cstdlib>
#include <memory>

#include "tools/replay/capture_file.h"

namespace vesk {

namespace {

// Just enough JSON for the say logs: objects, arrays, strings, numbers, true, false, null.
struct Json {
    // Tells which of the members below was filled by the parser; the others keep their defaults,
    // so reading a node as the wrong type gives zero, false or empty.
    enum Type { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } type = NUL;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<Json> array;
    std::map<std::string, Json> object;

    // Also gives null when the node is not an object, since its map is then empty. The pointer
    // refers into the tree and lasts only as long as the tree does.
    const Json* get(const std::string& key) const {
        const auto it = object.find(key);
        return it == object.end() ? nullptr : &it->second;
    }
};

// A recursive descent parser over one shared position. Each parsing function starts at the first
// character of its construct and, on success, leaves the position just after the last one. After a
// failure the position and the output are half advanced, so a reader serves for one text only.
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : M_text(text) {}

    // The text must be exactly one value: blanks may follow it, but "{} x" is refused.
    bool read(Json& out) {
        if (!value(out, 0)) return false;
        skipBlanks();
        return M_pos == M_text.size();
    }

  private:
    void skipBlanks() {
        while (M_pos < M_text.size() && (M_text[M_pos] == ' ' || M_text[M_pos] == '\t' ||
                                         M_text[M_pos] == '\r' || M_text[M_pos] == '\n')) {
            ++M_pos;
        }
    }

    // Moves the position only on a match, so value can try one word after another from the same
    // place.
    bool literal(const char* word) {
        const std::string w(word);
        if (M_text.compare(M_pos, w.size(), w) != 0) return false;
        M_pos += w.size();
        return true;
    }

    bool value(Json& out, int depth) {
        // Bounds the recursion. The outermost value has depth 0, so 33 nested arrays are accepted
        // and a value inside the 33rd is refused.
        if (depth > 32) return false;
        skipBlanks();
        if (M_pos >= M_text.size()) return false;
        const char c = M_text[M_pos];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.type = Json::STRING;
            return string(out.string);
        }
        if (literal("true")) {
            out.type = Json::BOOL;
            out.boolean = true;
            return true;
        }
        if (literal("false")) {
            out.type = Json::BOOL;
            return true;
        }
        if (literal("null")) {
            out.type = Json::NUL;
            return true;
        }
        // The terminating NUL of c_str() stops strtod at the end of the line. When no number can
        // be read, end stays equal to begin, which is how any unknown character is rejected.
        const char* begin = M_text.c_str() + M_pos;
        char* end = nullptr;
        out.number = std::strtod(begin, &end);
        if (end == begin) return false;
        out.type = Json::NUMBER;
        M_pos += static_cast<std::size_t>(end - begin);
        return true;
    }

    // Appends to out, so the caller passes an empty string. Reaching the end of the text before
    // the closing quote is a failure.
    bool string(std::string& out) {
        ++M_pos;  // the opening quote
        while (M_pos < M_text.size()) {
            const char c = M_text[M_pos++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (M_pos >= M_text.size()) return false;
            const char e = M_text[M_pos++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    // Only the ASCII range occurs in the say logs.
                    if (M_pos + 4 > M_text.size()) return false;
                    // The four hexadecimal digits become one character: 0041 is 65, the letter A.
                    // A code up to 0x7f fits in a single byte, while 00e9 (233) fails the whole
                    // line.
                    const long code = std::strtol(M_text.substr(M_pos, 4).c_str(), nullptr, 16);
                    if (code > 0x7f) return false;
                    out += static_cast<char>(code);
                    M_pos += 4;
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    bool array(Json& out, int depth) {
        out.type = Json::ARRAY;
        ++M_pos;
        skipBlanks();
        // The empty array is handled here because the loop requires a value at each turn; for the
        // same reason "[1,]" is refused.
        if (M_pos < M_text.size() && M_text[M_pos] == ']') {
            ++M_pos;
            return true;
        }
        while (true) {
            out.array.emplace_back();
            // The element is parsed in place. The reference stays valid during the recursion
            // because deeper calls grow only the element's own array, not this one.
            if (!value(out.array.back(), depth + 1)) return false;
            skipBlanks();
            if (M_pos >= M_text.size()) return false;
            const char c = M_text[M_pos++];
            if (c == ']') return true;
            if (c != ',') return false;
        }
    }

    bool object(Json& out, int depth) {
        out.type = Json::OBJECT;
        ++M_pos;
        skipBlanks();
        if (M_pos < M_text.size() && M_text[M_pos] == '}') {
            ++M_pos;
            return true;
        }
        while (true) {
            skipBlanks();
            std::string key;
            if (M_pos >= M_text.size() || M_text[M_pos] != '"' || !string(key)) return false;
            skipBlanks();
            if (M_pos >= M_text.size() || M_text[M_pos++] != ':') return false;
            if (!value(out.object[key], depth + 1)) return false;
            skipBlanks();
            if (M_pos >= M_text.size()) return false;
            const char c = M_text[M_pos++];
            if (c == '}') return true;
            if (c != ',') return false;
        }
    }

    // Held by reference, so the text must outlive the reader.
    const std::string& M_text;
    std::size_t M_pos = 0;
};

// Seven keys must be present, and only note may be absent. Apart from decoded_all, which must be
// an array, the top-level fields are checked for presence and not for type. A false return can
// leave the record partly filled.
bool toRecord(const Json& json, SayRecord& record) {
    const Json* cycle = json.get("cycle");
    const Json* team = json.get("team");
    const Json* unum = json.get("unum");
    const Json* text = json.get("text");
    const Json* heard = json.get("heard_by_coach");
    const Json* decoded = json.get("decoded_all");
    const Json* stop = json.get("decode_stop");
    if (!cycle || !team || !unum || !text || !heard || !decoded || !stop ||
        decoded->type != Json::ARRAY) {
        return false;
    }
    record.cycle = static_cast<long>(cycle->number);
    record.team = team->string;
    record.unum = static_cast<int>(unum->number);
    record.text = text->string;
    if (const Json* note = json.get("note")) record.note = note->string;
    record.heard_by_coach = heard->boolean;
    for (const Json& item : decoded->array) {
        const Json* offset = item.get("offset");
        const Json* piece = item.get("piece");
        const Json* value = item.get("value");
        if (!offset || !piece || !value || value->type != Json::OBJECT) return false;
        SayPiece out;
        out.offset = static_cast<int>(offset->number);
        out.piece = piece->string;
        // Flattens the decoded value: {"kind": "ball", "pos": [1.5, -2]} gives kind "ball" and
        // values["pos"] = {1.5, -2}. Fields of other types are dropped, and an empty array creates
        // no entry.
        for (const auto& field : value->object) {
            if (field.first == "kind") {
                out.kind = field.second.string;
            } else if (field.second.type == Json::NUMBER) {
                out.values[field.first] = {field.second.number};
            } else if (field.second.type == Json::ARRAY) {
                for (const Json& n : field.second.array) {
                    out.values[field.first].push_back(n.number);
                }
            }
        }
        record.decoded_all.push_back(out);
    }
    // Only a pair of offset and reason marks a stop; null, for example, leaves stopped false.
    if (stop->type == Json::ARRAY && stop->array.size() == 2) {
        record.stopped = true;
        record.stop_offset = static_cast<int>(stop->array[0].number);
        record.stop_reason = stop->array[1].string;
    }
    return true;
}

}  // namespace

// Appends to out without clearing it, so several logs can be gathered in one vector.
bool readSayLog(const std::string& path, std::vector<SayRecord>& out, std::string& error) {
    // The deleter closes the file on every return path. gzopen also reads uncompressed files, so
    // both forms take the same route.
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    // The counter advances for empty lines as well, which keeps the number in the error equal to
    // the line's place in the file.
    for (int number = 1; readCaptureLine(file.get(), line); ++number) {
        if (line.empty()) continue;
        // Both objects must be new for each line, since parsing and conversion append to strings
        // and lists without emptying them first.
        Json json;
        SayRecord record;
        if (!JsonReader(line).read(json) || !toRecord(json, record)) {
            error = path + ":" + std::to_string(number) + ": not a say record";
            return false;
        }
        out.push_back(record);
    }
    return true;
}

}  // namespace vesk
