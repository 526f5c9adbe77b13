/*
 * Holds the options that map names to variables owned elsewhere, and converts between text and
 * those variables. Registration runs from a registrar call to a new option object and then into
 * ParamMap::add, which refuses bad or duplicate names. Parsers later look an option up by name and
 * call its analyze, which writes straight through the stored pointer. The variables must therefore
 * outlive every parse and print. Each map keeps one vector in registration order for output and
 * two name indexes for lookup, and add and remove must keep the three in step.
 */
#include "vesk/param/param_map.h"

#include <algorithm>
#include <boost/lexical_cast.hpp>
#include <cassert>
#include <iostream>
#include <type_traits>

namespace vesk {

namespace {

// Matching is exact and case-sensitive, so "True" or "ON" fits neither list. inList accepts only
// arrays of four words, so adding a word means changing its parameter type too.
const char* const is_true[] = {"true", "on", "1", "yes"};
const char* const is_false[] = {"false", "off", "0", "no"};

// Help descriptions break at the first space lying more than this far into the current line.
const std::string::size_type HELP_LINE_WIDTH = 66;

bool inList(const std::string& word, const char* const (&list)[4]) {
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// Reads a word of the true or false list; anything else is left for the caller to report.
bool readBoolWord(const std::string& word, bool* value) {
    if (inList(word, is_true)) {
        *value = true;
        return true;
    }
    if (inList(word, is_false)) {
        *value = false;
        return true;
    }
    return false;
}

// The cast must consume the whole text, and the assignment happens only after it succeeds, so a
// failure leaves the variable as it was. For int, "12" gives 12, while "12 ", "3.5", "3000000000"
// and the empty text all throw and return false.
template <typename T>
bool convertNumber(const std::string& text, T* value) {
    try {
        *value = boost::lexical_cast<T>(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        std::cerr << "bad lexical cast: source type value could not be interpreted as target"
                  << "  [" << text << "]" << std::endl;
        return false;
    }
}

bool convertText(const std::string& text, int* value) { return convertNumber(text, value); }

bool convertText(const std::string& text, double* value) { return convertNumber(text, value); }

// Every text is accepted, the empty one included, so a string option never fails to convert.
bool convertText(const std::string& text, std::string* value) {
    *value = text;
    return true;
}

bool convertText(const std::string& text, bool* value) {
    // An empty text is refused without a message here, unlike an unknown word. A plain bool option
    // needs a value; only ParamSwitch takes an empty text as true.
    if (text.empty()) {
        return false;
    }
    if (readBoolWord(text, value)) {
        return true;
    }
    std::cerr << "param_map:" << __LINE__ << " ***ERROR*** Unexpected value string: type bool. ["
              << text << "]" << std::endl;
    return false;
}

void printText(std::ostream& os, const int& value) { os << value; }
// Precision is whatever the stream is set to. With the default of six significant digits,
// 0.1234567 prints as 0.123457.
void printText(std::ostream& os, const double& value) { os << value; }
void printText(std::ostream& os, const std::string& value) { os << value; }
void printText(std::ostream& os, const bool& value) { os << (value ? "true" : "false"); }

void reportNameError(const ParamEntity& param, const char* what) {
    std::cerr << " ***ERROR*** "
              << " the option name [" << param.longName() << "] or [" << param.shortName() << "] "
              << what << std::endl;
}

}  // namespace

ParamEntity::ParamEntity(const std::string& long_name, const std::string& short_name,
                         const std::string& description)
    : M_long_name(long_name), M_short_name(short_name), M_description(description) {}

ParamEntity::~ParamEntity() = default;

template <typename T>
ParamGeneric<T>::ParamGeneric(const std::string& long_name, const std::string& short_name, T* value,
                              const std::string& description)
    : ParamEntity(long_name, short_name, description), M_value(value) {
    // The assert disappears when NDEBUG is defined, which is why analyze and printValue test the
    // pointer again.
    assert(value);
}

template <typename T>
bool ParamGeneric<T>::isString() const {
    return std::is_same<T, std::string>::value;
}

template <typename T>
bool ParamGeneric<T>::analyze(const std::string& value) {
    // The type of M_value picks the convertText overload, and a null pointer returns false before
    // any conversion.
    return M_value && convertText(value, M_value);
}

template <typename T>
std::ostream& ParamGeneric<T>::printValue(std::ostream& os) const {
    if (M_value) {
        printText(os, *M_value);
    }
    return os;
}

// The member templates are defined only in this source file and the header declares these
// instantiations extern. Another type needs a line here and one in the header, plus its own
// convertText and printText overloads.
template class ParamGeneric<int>;
template class ParamGeneric<double>;
template class ParamGeneric<bool>;
template class ParamGeneric<std::string>;

ParamSwitch::ParamSwitch(const std::string& long_name, const std::string& short_name, bool* value,
                         const std::string& description)
    : ParamEntity(long_name, short_name, description), M_value(value) {
    assert(value);
}

bool ParamSwitch::analyze(const std::string& value) {
    if (!M_value) {
        return false;
    }
    // CmdLineParser passes an empty text for a switch named alone, and a configuration line
    // without a value does the same. A configuration line can also give a word, so "off" clears
    // the flag.
    if (value.empty()) {
        *M_value = true;
        return true;
    }
    if (readBoolWord(value, M_value)) {
        return true;
    }
    std::cerr << "param_map:" << __LINE__ << " ***ERROR*** Unexpected value string: type switch. ["
              << value << "]" << std::endl;
    return false;
}

std::ostream& ParamSwitch::printValue(std::ostream& os) const {
    if (M_value) {
        os << (*M_value ? "on" : "off");
    }
    return os;
}

BoolSwitch::BoolSwitch(bool* value) : M_value(value) { assert(value); }

ParamChoice::ParamChoice(const std::string& long_name, const std::string& short_name,
                         std::string* value, Spellings spellings, const std::string& description)
    : ParamEntity(long_name, short_name, description),
      M_value(value),
      M_spellings(std::move(spellings)) {
    assert(value);
}

// Spellings are compared exactly and the first match wins. With the pair {"l", "left"}, "l" stores
// "left", but "left" itself is refused unless it is also listed as a spelling.
bool ParamChoice::analyze(const std::string& value) {
    for (const auto& [spelling, word] : M_spellings) {
        if (spelling == value) {
            *M_value = word;
            return true;
        }
    }
    std::cerr << "param_map:" << __LINE__ << " ***ERROR*** Unexpected value string: type choice. ["
              << value << "]" << std::endl;
    return false;
}

// Prints the stored word, not the spelling that was given; before any parse that is the variable's
// initial value.
std::ostream& ParamChoice::printValue(std::ostream& os) const { return os << *M_value; }

Choice::Choice(std::string* value, ParamChoice::Spellings spellings)
    : M_value(value), M_spellings(std::move(spellings)) {}

bool LongNamePredicate::operator()(const ParamPtr& param) const {
    return param && param->longName() == M_long_name;
}

// Shared by the four plain pointer overloads. It returns the registrar even when nothing was
// registered, so one refused option does not break the rest of a chain. A null description becomes
// an empty one, because a std::string must not be built from a null pointer.
template <typename T>
ParamMap::Registrar& ParamMap::Registrar::addTyped(const std::string& long_name,
                                                   const std::string& short_name, T* value,
                                                   const char* description) {
    if (!value) {
        std::cerr << "***ERROR*** detected null pointer for the option " << long_name << std::endl;
        return *this;
    }
    M_param_map.add(std::make_shared<ParamGeneric<T>>(long_name, short_name, value,
                                                      description ? description : ""));
    return *this;
}

ParamMap::Registrar& ParamMap::Registrar::operator()(const std::string& long_name,
                                                     const std::string& short_name, int* value,
                                                     const char* description) {
    return addTyped(long_name, short_name, value, description);
}

ParamMap::Registrar& ParamMap::Registrar::operator()(const std::string& long_name,
                                                     const std::string& short_name, double* value,
                                                     const char* description) {
    return addTyped(long_name, short_name, value, description);
}

ParamMap::Registrar& ParamMap::Registrar::operator()(const std::string& long_name,
                                                     const std::string& short_name, bool* value,
                                                     const char* description) {
    return addTyped(long_name, short_name, value, description);
}

ParamMap::Registrar& ParamMap::Registrar::operator()(const std::string& long_name,
                                                     const std::string& short_name,
                                                     std::string* value, const char* description) {
    return addTyped(long_name, short_name, value, description);
}

// The wrapper type is what tells a flag from an ordinary bool option, since both store into a bool
// variable.
ParamMap::Registrar& ParamMap::Registrar::operator()(const std::string& long_name,
                                                     const std::string& short_name,
                                                     const BoolSwitch& value,
                                                     const char* description) {
    if (!value.ptr()) {
        std::cerr << "***ERROR*** detected null pointer for the option " << long_name << std::endl;
        return *this;
    }
    M_param_map.add(std::make_shared<ParamSwitch>(long_name, short_name, value.ptr(),
                                                  description ? description : ""));
    return *this;
}

ParamMap::Registrar& ParamMap::Registrar::operator()(const std::string& long_name,
                                                     const std::string& short_name,
                                                     const Choice& value, const char* description) {
    if (!value.ptr()) {
        std::cerr << "***ERROR*** detected null pointer for the option " << long_name << std::endl;
        return *this;
    }
    M_param_map.add(std::make_shared<ParamChoice>(
        long_name, short_name, value.ptr(), value.spellings(), description ? description : ""));
    return *this;
}

// The registrar keeps a reference to this very map. A copied registrar would go on adding to the
// source map, so the map cannot be copied.
ParamMap::ParamMap(const std::string& group_name) : M_registrar(*this), M_group_name(group_name) {}

// All checks come before the first insertion, so a refused option leaves the vector and both
// indexes untouched.
ParamMap& ParamMap::add(ParamPtr param) {
    if (!param) {
        std::cerr << "param_map:" << __LINE__
                  << " ***ERROR*** ParamMap::add(). detected null ParamPtr." << std::endl;
        return *this;
    }
    if (param->longName().empty()) {
        std::cerr << "param_map:" << __LINE__
                  << " ***ERROR*** ParamMap::add(). Empty parameter name! parameter was not "
                     "registered."
                  << std::endl;
        return *this;
    }
    // CmdLineParser splits an argument at its first '=', so an option named "a=b" could not be
    // found from "--a=b=3": it would arrive as "--a" and "b=3".
    if (param->longName().find('=') != std::string::npos ||
        param->shortName().find('=') != std::string::npos) {
        reportNameError(*param, "contains an illegal character '='.");
        return *this;
    }
    // Long and short names are separate spaces: one option's long name may equal another's short
    // name. Any number of options may have no short name.
    if (M_long_name_map.count(param->longName()) != 0 ||
        (!param->shortName().empty() && M_short_name_map.count(param->shortName()) != 0)) {
        reportNameError(*param, "has already been registered.");
        return *this;
    }

    M_parameters.push_back(param);
    M_long_name_map[param->longName()] = param;
    if (!param->shortName().empty()) {
        M_short_name_map[param->shortName()] = param;
    }
    return *this;
}

ParamMap& ParamMap::add(ParamMap& other) {
    // Without this return, each option would be reported as already registered.
    if (&other == this) {
        return *this;
    }
    // The option objects are shared, not cloned, so a parse through either map sets the same
    // variable. Removing an option from one map leaves it in the other.
    for (const ParamPtr& param : other.M_parameters) {
        add(param);
    }
    return *this;
}

// An unknown name gives a null pointer, which the parsers take as a name to skip.
ParamPtr ParamMap::findLongName(const std::string& long_name) const {
    const auto it = M_long_name_map.find(long_name);
    return it == M_long_name_map.end() ? ParamPtr() : it->second;
}

ParamPtr ParamMap::findShortName(const std::string& short_name) const {
    const auto it = M_short_name_map.find(short_name);
    return it == M_short_name_map.end() ? ParamPtr() : it->second;
}

// Does nothing for an unknown name.
void ParamMap::remove(const std::string& long_name) {
    M_parameters.erase(
        std::remove_if(M_parameters.begin(), M_parameters.end(), LongNamePredicate(long_name)),
        M_parameters.end());

    const auto it = M_long_name_map.find(long_name);
    if (it == M_long_name_map.end()) {
        return;
    }
    // This reference points into the option itself. After the vector erase, the long name index
    // may hold the last owner, so its entry has to be erased last.
    const std::string& short_name = it->second->shortName();
    const auto short_it = M_short_name_map.find(short_name);
    // Erases the short name only if it belongs to this same option. An empty short name is never
    // indexed, so the search finds nothing for it.
    if (short_it != M_short_name_map.end() && short_it->second == it->second) {
        M_short_name_map.erase(short_it);
    }
    M_long_name_map.erase(it);
}

std::ostream& ParamMap::printHelp(std::ostream& os, bool with_default) const {
    if (!M_group_name.empty()) {
        os << M_group_name << ":\n";
    }

    for (const ParamPtr& param : M_parameters) {
        os << "  --" << param->longName();
        if (!param->shortName().empty()) {
            os << " [ -" << param->shortName() << " ]";
        }
        if (!param->isSwitch()) {
            os << " <Value>";
        }
        // The value is read from the variable at this moment, so the label is true only when help
        // is printed before parsing.
        if (with_default) {
            os << " : (DefaultValue=\"";
            param->printValue(os);
            os << "\")";
        }

        const std::string& desc = param->description();
        if (!desc.empty()) {
            std::string::size_type line_start = 0;
            for (std::string::size_type pos = desc.find(' '); pos != std::string::npos;
                 pos = desc.find(' ', pos + 1)) {
                // The word that crosses the width stays on the line, so lines can run longer than
                // it. With spaces at 60 and 70, the first is not past 66; the second is, so
                // characters 0 to 69 are printed and the next line starts at 71, dropping the
                // space.
                if (pos - line_start > HELP_LINE_WIDTH) {
                    os << "\n      " << desc.substr(line_start, pos - line_start);
                    line_start = pos + 1;
                }
            }
            // Writes what follows the last break, which is the whole description when it was short
            // enough never to break.
            os << "\n      " << desc.substr(line_start);
        }
        os << '\n';
    }
    os << std::flush;
    return os;
}

// Switches print as "on" or "off" and bools as "true" or "false", all words that their analyze
// reads back.
std::ostream& ParamMap::printValues(std::ostream& os) const {
    for (const ParamPtr& param : M_parameters) {
        os << param->longName() << '\t';
        param->printValue(os);
        os << '\n';
    }
    os << std::flush;
    return os;
}

}  // namespace vesk
