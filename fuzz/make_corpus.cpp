// Cuts the seed corpora and dictionaries of the fuzz targets out of the recorded server traffic
// (and out of the coach's own options and logo for the inputs no recording holds):
//     make_corpus <recordings dir> <output dir> [configuration file or .xpm image...]
// writes <output dir>/<target>/<n> seed files and <output dir>/<target>.dict dictionaries.
// The seeds are the real messages, so the fuzzers start from deep inside every grammar.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "team_logo.h"
#include "tools/replay/capture_file.h"
#include "vesk/graphic/team_graphic.h"
#include "vesk/online_coach/coach_config.h"
#include "vesk/online_coach/fitness_message.h"
#include "vesk/param/param_map.h"
#include "vesk/param/rcss_param_parser.h"

namespace fs = std::filesystem;

namespace {

// Seeds are kept few and small: the fuzzer finds the variations itself.
constexpr size_t MAX_SEEDS = 300;

// The seeds and dictionary words of one target, each kept once.
class Target {
  public:
    void seed(const std::string& input) {
        if (M_seeds.size() < MAX_SEEDS && M_seen.insert(input).second) {
            M_seeds.push_back(input);
        }
    }
    void word(const std::string& token) {
        if (!token.empty()) M_words.insert(token);
    }

    bool write(const fs::path& dir, const std::string& name) const {
        std::error_code ec;
        fs::remove_all(dir / name, ec);
        fs::create_directories(dir / name, ec);
        if (ec) {
            std::cerr << "make_corpus: cannot create " << (dir / name) << ": " << ec.message()
                      << std::endl;
            return false;
        }
        for (size_t i = 0; i < M_seeds.size(); ++i) {
            char file[16];
            std::snprintf(file, sizeof(file), "%04zu", i);
            std::ofstream out(dir / name / file, std::ios::binary);
            out << M_seeds[i];
            if (!out) return false;
        }
        if (M_words.empty()) return true;
        std::ofstream dict(dir / (name + ".dict"), std::ios::binary);
        for (const std::string& token : M_words) {
            dict << '"' << escape(token) << "\"\n";
        }
        return static_cast<bool>(dict);
    }

  private:
    // The dictionary syntax: printable bytes but '"' and '\\' stand as they are.
    static std::string escape(const std::string& token) {
        std::string out;
        for (const unsigned char c : token) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c >= 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof(hex), "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out;
    }

    std::vector<std::string> M_seeds;
    std::set<std::string> M_seen;
    std::set<std::string> M_words;
};

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// At most count items, spread evenly over the list so that a whole match is covered.
std::vector<std::string> spread(const std::vector<std::string>& items, size_t count) {
    if (items.size() <= count) return items;
    std::vector<std::string> picked;
    for (size_t i = 0; i < count; ++i) {
        picked.push_back(items[i * items.size() / count]);
    }
    return picked;
}

// The word of "(hear T referee WORD)", or an empty text for any other message.
std::string refereeWord(const std::string& text) {
    if (!startsWith(text, "(hear ")) return std::string();
    const std::string mark = " referee ";
    const std::string::size_type at = text.find(mark);
    if (at == std::string::npos) return std::string();
    const std::string::size_type begin = at + mark.size();
    const std::string::size_type end = text.find(')', begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The said text of "(hear T (p "TEAM" N) "text")" (or of the unquoted older form), or an
// empty text for any other message.
std::string saidText(const std::string& text) {
    if (!startsWith(text, "(hear ") || text.find(" (p") == std::string::npos) return std::string();
    const std::string::size_type begin = text.find(") ");
    if (begin == std::string::npos || text.size() < begin + 3) return std::string();
    std::string said = text.substr(begin + 2, text.size() - begin - 3);
    if (said.size() >= 2 && said.front() == '"' && said.back() == '"') {
        said = said.substr(1, said.size() - 2);
    }
    return said;
}

// The named parameter messages give the dictionary every parameter name.
void addParamNames(Target& target, const std::string& text) {
    const vesk::RCSSParamParser parser(text.c_str());
    for (const auto& pair : parser.pairs()) {
        target.word("(" + pair.first + " ");
    }
}

// A recorded tile command "(team_graphic (x y ...))" as the tile announcement the graphic
// reads, "(team_graphic_l (x y ...))".
std::string tileAnnouncement(const std::string& command) {
    return "(team_graphic_l" + command.substr(std::string("(team_graphic").size());
}

// One tile as an XPM image of its own: values line, colour lines, pixel rows.
std::string tileXpm(const vesk::TeamGraphic::XpmTile& tile) {
    std::ostringstream os;
    os << tile.width() << ' ' << tile.height() << ' ' << tile.colors().size() << ' ' << tile.cpp();
    for (const auto& color : tile.colors()) os << '\n' << *color;
    for (const std::string& row : tile.pixelLines()) os << '\n' << row;
    return os.str();
}

// Lines of an image in the XPM array layout as the text of an XPM image file.
std::string xpmFile(const std::string& lines) {
    std::string text = "/* XPM */\nstatic char *logo[] = {\n";
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) text += "\"" + line + "\",\n";
    return text + "};\n";
}

struct Targets {
    Target global_view, server_param, player_param, player_type, referee, gz_decompressor, tile,
        xpm, xpm_file, conf_file, cmd_line, world_model, hear, say_message, dispatcher, hearing;
};

// A freeform text of the coach as a player of protocol 7 or later hears it.
std::string heardFreeform(const std::string& text, long cycle, char side) {
    return "(hear " + std::to_string(cycle) + " online_coach_" + (side == 'l' ? "left" : "right") +
           " (freeform \"" + text + "\"))";
}

// Stretches of the server's messages as the coach receives them, each ended by a NUL byte,
// after the version byte of the dispatcher target: the handshake with the parameters and the
// first views, then stretches spread over the match and around every opponent's type change,
// each behind the server's admission so that the coach knows its side. A second NUL byte
// before each view ends the batch before it: a cycle's datagrams begin with its view. The
// server's confirmation of compression is left out: the recordings hold the inflated texts of
// what came after it, which the coach would then try to inflate.
void addDispatches(const std::vector<std::string>& messages, char version, Target& target) {
    std::string admission;
    for (const std::string& m : messages) {
        if (startsWith(m, "(init ") && m.find(" ok)") != std::string::npos) {
            admission = m + '\0';
            break;
        }
    }
    auto stretch = [&](size_t start, size_t length, const std::string& head) {
        std::string input = std::string(1, version) + head;
        for (size_t i = start; i < messages.size() && i < start + length; ++i) {
            if (startsWith(messages[i], "(ok compression ")) continue;
            const bool view =
                startsWith(messages[i], "(see_global ") || startsWith(messages[i], "(see ");
            if (i > start && view) input += '\0';
            input += messages[i] + '\0';
        }
        target.seed(input);
    };
    if (messages.empty()) return;
    stretch(0, 40, std::string());
    for (size_t i = 1; i < 8; ++i) stretch(i * messages.size() / 8, 25, admission);
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::string& m = messages[i];
        if (startsWith(m, "(change_player_type ") && std::count(m.begin(), m.end(), ' ') == 1) {
            stretch(i < 3 ? 0 : i - 3, 25, admission);
        }
    }
}

// Stretches of consecutive messages, one per line: a few spread over the match and one around
// every opponent's type change ("(change_player_type U)"), where the opponent analysis starts.
void addStretches(const std::vector<std::string>& messages, Target& target) {
    constexpr size_t LENGTH = 12;
    std::vector<size_t> starts;
    for (size_t i = 0; i < 8; ++i) starts.push_back(i * messages.size() / 8);
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::string& m = messages[i];
        if (startsWith(m, "(change_player_type ") && std::count(m.begin(), m.end(), ' ') == 1) {
            starts.push_back(i < 3 ? 0 : i - 3);
        }
    }
    for (const size_t start : starts) {
        std::string stretch;
        for (size_t i = start; i < messages.size() && i < start + LENGTH; ++i) {
            stretch += messages[i] + "\n";
        }
        if (!stretch.empty()) target.seed(stretch);
    }
}

void addRecording(const std::vector<vesk::CapturedDatagram>& records, Targets& t) {
    std::vector<std::string> views, compressed, referee_words, tiles, world_messages, hears,
        server_messages;
    char version = 'n';
    for (const vesk::CapturedDatagram& d : records) {
        const std::string& text = d.text;
        if (!d.compressed.empty()) compressed.push_back(d.compressed);
        if (!d.from_server) {
            if (startsWith(text, "(team_graphic (")) tiles.push_back(tileAnnouncement(text));
            const std::string freeform = "(say (freeform \"";
            if (startsWith(text, freeform) && text.size() > freeform.size() + 3) {
                const std::string said =
                    text.substr(freeform.size(), text.size() - freeform.size() - 3);
                t.hearing.seed(heardFreeform(said, 100, 'l'));
            }
            if (startsWith(text, "(init ") && text.find("(version 7)") != std::string::npos) {
                version = '7';
            }
            if (startsWith(text, "(init ") && text.find("(version 6)") != std::string::npos) {
                version = '6';
            }
            continue;
        }
        server_messages.push_back(text);
        if (startsWith(text, "(see") || startsWith(text, "(change_player_type ") ||
            !refereeWord(text).empty()) {
            world_messages.push_back(text);
        }
        if (startsWith(text, "(see_global ")) {
            views.push_back("n" + text);
        } else if (startsWith(text, "(see ")) {
            views.push_back("o" + text);
        } else if (startsWith(text, "(server_param ")) {
            const bool named = startsWith(text, "(server_param (");
            t.server_param.seed((named ? "n" : "o") + text);
            if (named) addParamNames(t.server_param, text);
        } else if (startsWith(text, "(player_param ")) {
            const bool named = startsWith(text, "(player_param (");
            t.player_param.seed((named ? "n" : "o") + text);
            if (named) addParamNames(t.player_param, text);
        } else if (startsWith(text, "(player_type ")) {
            const bool named = startsWith(text, "(player_type (");
            t.player_type.seed((named ? "n" : "o") + text);
            if (named) addParamNames(t.player_type, text);
        } else if (!saidText(text).empty()) {
            hears.push_back(text);
            // The sender's number picks itself from the first byte: 7 stands for 7.
            t.say_message.seed('\x06' + saidText(text));
        } else {
            const std::string word = refereeWord(text);
            if (!word.empty()) {
                referee_words.push_back(word);
                t.referee.seed(word);
                t.referee.word(word);
                t.world_model.word(word);
            }
        }
    }

    for (const std::string& view : spread(views, 6)) t.global_view.seed(view);
    for (const std::string& raw : spread(compressed, 40)) t.gz_decompressor.seed(raw);
    addStretches(world_messages, t.world_model);
    addDispatches(server_messages, version, t.dispatcher);
    for (const std::string& hear : spread(hears, 12)) t.hear.seed(hear);
    std::string hear_run;
    for (size_t i = 0; i < hears.size() && i < 24; ++i) hear_run += hears[i] + "\n";
    if (!hear_run.empty()) t.hear.seed(hear_run);

    // The whole sequence of a match's referee words, one per line.
    std::string sequence;
    for (const std::string& word : referee_words) sequence += word + "\n";
    if (!sequence.empty()) t.referee.seed(sequence);

    // The recordings hold deliberately broken tiles too; their reports are of no use here.
    std::string all_tiles;
    vesk::TeamGraphic graphic;
    std::ostringstream reports;
    std::streambuf* const cerr_buffer = std::cerr.rdbuf(reports.rdbuf());
    for (const std::string& tile : tiles) {
        t.tile.seed(tile);
        all_tiles += tile + "\n";
        graphic.parse(tile.c_str());
    }
    std::cerr.rdbuf(cerr_buffer);
    if (!all_tiles.empty()) t.tile.seed(all_tiles);
    for (const auto& entry : graphic.tiles()) {
        t.xpm.seed(tileXpm(*entry.second));
        t.xpm_file.seed(xpmFile(tileXpm(*entry.second)));
    }
}

void addFixedWords(Targets& t) {
    for (const char* token : {"(see_global ", "(see ", "((g r) 52.5 0)", "((g l) -52.5 0)", "((b) ",
                              "((ball) ", "((p \"", "((player ", " goalie)", " t", " k", " f", " y",
                              " r", ")", "2.23193e-09", "-52.5", "+", "e+308"}) {
        t.global_view.word(token);
        t.world_model.word(token);
    }
    for (const char* token : {"(hear ", " referee ", "(change_player_type ", "\n"}) {
        t.world_model.word(token);
    }
    // The server's cards name the booked player; no recording holds one.
    for (const char* card : {"yellow_card_l_5", "red_card_r_3"}) {
        t.referee.seed(card);
        t.referee.word(card);
    }
    for (const char* token : {"(see_global ",
                              "(see ",
                              "(hear ",
                              " referee ",
                              "(think)",
                              "(change_player_type ",
                              "(clang ",
                              "(player_type ",
                              "(player_param ",
                              "(server_param ",
                              "(ok ",
                              "(error ",
                              "(warning ",
                              "(score ",
                              "(init ",
                              "(include ",
                              "(init l ok)",
                              "(init r ok)",
                              "(ok team_graphic ",
                              "(ok change_player_type ",
                              "(ok compression ",
                              "(ok say)",
                              "(ok eye on)",
                              "(ok team_names ",
                              " (p \"ALPHA\" ",
                              " (p \"BETA\" ",
                              "goalie"}) {
        t.dispatcher.word(token);
    }
    t.dispatcher.word(std::string(1, '\0'));
    t.dispatcher.word(std::string(2, '\0'));
    for (const char* token : {"(hear ", " (p \"ALPHA\" ", " (p \"BETA\" ", " (player ALPHA ",
                              " goalie) ", "\")", "\n", "referee ", "online_coach_left "}) {
        t.hear.word(token);
    }
    for (const char* token : {"(team_graphic_l (", "(team_graphic_r (", "\"8 8 ", " 1\"",
                              "\tc #FFFFFF", "\tc None", "\" \""}) {
        t.tile.word(token);
        t.xpm.word(token);
    }
    for (const char* token : {"(player_type ", "(player_param ", "(server_param ", "(id ", "\"",
                              "\\\"", "e-05", "1e+09"}) {
        t.server_param.word(token);
        t.player_param.word(token);
        t.player_type.word(token);
    }
}

// Fitness messages of the coach's own encoder, of one side and of both, with and without a
// capacity and with other ranges, in each form a hear line takes; a player's run of lines.
void addFitnessMessages(Target& target) {
    std::vector<vesk::FitnessMessageEntry> entries(22);
    for (int i = 0; i < 22; ++i) {
        vesk::FitnessMessageEntry& e = entries[i];
        e.known = i % 7 != 3;
        e.stamina = 8000.0 - 330.0 * i;
        e.capacity = 130600.0 - 4000.0 * i;
        e.recovery = 1.0 - 0.021 * i;
        e.effort = 1.0 - 0.027 * i;
    }
    vesk::FitnessMessageScale full;
    full.stamina_capacity = 130600.0;
    full.effort_min = 0.4;
    vesk::FitnessMessageScale none;
    vesk::FitnessMessageScale other;
    other.stamina_max = 12345.0;
    other.stamina_capacity = 50000.0;
    other.recovery_min = 0.25;
    other.effort_max = 1.2;
    std::string run;
    for (const auto sides : {vesk::FitnessMessageSides::BOTH, vesk::FitnessMessageSides::LEFT,
                             vesk::FitnessMessageSides::RIGHT}) {
        for (const vesk::FitnessMessageScale* scale : {&full, &none, &other}) {
            const std::string text = vesk::encodeFitnessMessage(3533, entries, *scale, 128, sides);
            if (text.empty()) continue;
            target.seed(heardFreeform(text, 3533, 'l'));
            target.seed("(hear 3583 online_coach_right \"" + text + "\")");
            target.seed("(hear 3583 online_coach_left " + text + ")");
            run += heardFreeform(text, 3534, 'r') + "\n";
        }
    }
    target.seed(run +
                "(hear 24 online_coach_left (unsupported_clang))\n"
                "(hear 187 referee kick_in_l)\n(hear 188 -30 our 5 \"abc\")\n");
    for (const char* token :
         {"(hear ", "online_coach_left ", "online_coach_right ", "(freeform \"", "\"))", "(kfit1 ",
          "(kfit2 ", "(player_types ", " b ", " l ", " r ", " c ", " n ", " 8000 ",
          " 500 1000 400 1000 ", "(unsupported_clang)", "\n"}) {
        target.word(token);
    }
    target.word(std::string(1, '\0'));
}

// The coach's own options give the configuration-file and command-line seeds.
void addOptions(Targets& t) {
    vesk::CoachConfig config;
    vesk::ParamMap map("coach options");
    config.createParamMap(map);

    std::ostringstream values;
    map.printValues(values);
    t.conf_file.seed(values.str());

    std::string equals = "# the coach's options\n", colons = "; defaults\n// all of them\n";
    std::string long_args, equal_args, short_args;
    for (const auto& entry : map.longNameMap()) {
        const vesk::ParamPtr& param = entry.second;
        std::ostringstream value;
        param->printValue(value);
        const std::string text = param->isSwitch() ? std::string() : value.str();
        equals += param->longName() + " = " + text + "\n";
        colons += param->longName() + ":" + text + "\n";
        long_args += "--" + param->longName() + (text.empty() ? "" : std::string(1, '\0') + text);
        long_args += '\0';
        equal_args += "--" + param->longName() + (text.empty() ? "" : "=" + text) + '\0';
        if (!param->shortName().empty()) {
            short_args += "-" + param->shortName() + '\0' + text + '\0';
        }
        t.conf_file.word(param->longName());
        t.cmd_line.word("--" + param->longName());
        if (!param->shortName().empty()) t.cmd_line.word("-" + param->shortName());
    }
    t.conf_file.seed(equals);
    t.conf_file.seed(colons);
    t.cmd_line.seed(long_args);
    t.cmd_line.seed(equal_args);
    t.cmd_line.seed(short_args);
    t.cmd_line.seed(std::string("--help"));
    t.cmd_line.seed(std::string("--coach-config\0/tmp/coach.conf\0leftover\0-x", 42));
    for (const char* token : {"--help", "--coach-config", "=", "\"", "'", "on", "off", "true"}) {
        t.cmd_line.word(token);
    }
    for (const char* token : {"#", ";", "//", ":", "=", " ", "\t", "\r", "on", "off"}) {
        t.conf_file.word(token);
    }

    std::string logo;
    for (const char* line : team_logo_xpm) logo += std::string(line) + "\n";
    t.xpm.seed(logo);
    t.xpm_file.seed(xpmFile(logo));
    for (const char* token : {"/* XPM */", "/*", "*/", "static char *", "[] = {", "\",\n\"", "};",
                              " c ", "\tc ", "None", "#FFFFFF", "\n", "\""}) {
        t.xpm_file.word(token);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: make_corpus <recordings dir> <output dir> "
                     "[configuration file or .xpm image...]"
                  << std::endl;
        return 2;
    }
    const fs::path data_dir = argv[1];
    const fs::path out_dir = argv[2];

    std::vector<fs::path> recordings;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data_dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".cap") != std::string::npos) recordings.push_back(entry.path());
    }
    if (ec || recordings.empty()) {
        std::cerr << "make_corpus: no recording in " << data_dir << std::endl;
        return 1;
    }
    std::sort(recordings.begin(), recordings.end());

    Targets t;
    for (const fs::path& path : recordings) {
        std::vector<vesk::CapturedDatagram> records;
        std::string error;
        if (!vesk::readCaptureFile(path.string(), records, error)) {
            std::cerr << "make_corpus: " << path << ": " << error << std::endl;
            return 1;
        }
        addRecording(records, t);
    }
    addFixedWords(t);
    addOptions(t);
    addFitnessMessages(t.hearing);
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        if (!in) {
            std::cerr << "make_corpus: cannot read " << argv[i] << std::endl;
            return 1;
        }
        const std::string name = argv[i];
        const bool image = name.size() > 4 && name.compare(name.size() - 4, 4, ".xpm") == 0;
        (image ? t.xpm_file : t.conf_file).seed(content.str());
    }

    const std::map<std::string, const Target*> targets = {
        {"global_view_fuzzer", &t.global_view},
        {"server_param_fuzzer", &t.server_param},
        {"player_param_fuzzer", &t.player_param},
        {"player_type_fuzzer", &t.player_type},
        {"referee_fuzzer", &t.referee},
        {"gz_decompressor_fuzzer", &t.gz_decompressor},
        {"tile_fuzzer", &t.tile},
        {"xpm_fuzzer", &t.xpm},
        {"xpm_file_fuzzer", &t.xpm_file},
        {"conf_file_fuzzer", &t.conf_file},
        {"cmd_line_fuzzer", &t.cmd_line},
        {"world_model_fuzzer", &t.world_model},
        {"hear_fuzzer", &t.hear},
        {"say_message_fuzzer", &t.say_message},
        {"dispatcher_fuzzer", &t.dispatcher},
        {"hearing_fuzzer", &t.hearing},
    };
    for (const auto& entry : targets) {
        if (!entry.second->write(out_dir, entry.first)) {
            std::cerr << "make_corpus: cannot write the seeds of " << entry.first << std::endl;
            return 1;
        }
    }
    return 0;
}
