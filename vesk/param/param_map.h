#pragma once

// The option registry: settings objects register their plain variables here under a long name,
// an optional short name and a help text; the parsers (command line, configuration file, server
// parameter messages) then hand texts to the registered options by name.
// The registry never owns the variables, only the option objects pointing at them.

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// One registered option.
class ParamEntity {
  public:
    ParamEntity(const std::string& long_name, const std::string& short_name,
                const std::string& description);
    virtual ~ParamEntity();

    virtual bool isString() const { return false; }
    virtual bool isSwitch() const { return false; }

    // Converts the text and stores it into the variable. Returns false and leaves the variable
    // unchanged when the text does not fit the type.
    virtual bool analyze(const std::string& value) = 0;
    virtual std::ostream& printValue(std::ostream& os) const = 0;

    const std::string& longName() const { return M_long_name; }
    const std::string& shortName() const { return M_short_name; }
    const std::string& description() const { return M_description; }

  private:
    std::string M_long_name;
    std::string M_short_name;
    std::string M_description;
};

using ParamPtr = std::shared_ptr<ParamEntity>;

// A typed option for T = int, double, bool or std::string. Numbers convert from the whole text
// (no blank, unit or other character around the number is accepted).
template <typename T>
class ParamGeneric : public ParamEntity {
  public:
    // The variable must not be null.
    ParamGeneric(const std::string& long_name, const std::string& short_name, T* value,
                 const std::string& description);

    bool isString() const override;
    bool analyze(const std::string& value) override;
    std::ostream& printValue(std::ostream& os) const override;

  private:
    T* M_value;
};

extern template class ParamGeneric<int>;
extern template class ParamGeneric<double>;
extern template class ParamGeneric<bool>;
extern template class ParamGeneric<std::string>;

// A flag option: named alone it is switched on; it prints as "on" or "off".
class ParamSwitch : public ParamEntity {
  public:
    // The variable must not be null.
    ParamSwitch(const std::string& long_name, const std::string& short_name, bool* value,
                const std::string& description);

    bool isSwitch() const override { return true; }
    bool analyze(const std::string& value) override;
    std::ostream& printValue(std::ostream& os) const override;

  private:
    bool* M_value;
};

// Passed to the registrar in place of a bool pointer to register a flag option.
class BoolSwitch {
  public:
    explicit BoolSwitch(bool* value);
    bool* ptr() const { return M_value; }

  private:
    bool* M_value;
};

// An option that takes one of a few words, each of several spellings standing for one of
// them (the canonical word is what the variable gets). Any other text is refused.
class ParamChoice : public ParamEntity {
  public:
    // spelling -> canonical word. The variable must not be null.
    using Spellings = std::vector<std::pair<std::string, std::string>>;
    ParamChoice(const std::string& long_name, const std::string& short_name, std::string* value,
                Spellings spellings, const std::string& description);
    bool isString() const override { return true; }
    bool analyze(const std::string& value) override;
    std::ostream& printValue(std::ostream& os) const override;
    const Spellings& spellings() const { return M_spellings; }

  private:
    std::string* M_value;
    Spellings M_spellings;
};

// Passed to the registrar in place of a string pointer to register a choice option.
class Choice {
  public:
    Choice(std::string* value, ParamChoice::Spellings spellings);
    std::string* ptr() const { return M_value; }
    const ParamChoice::Spellings& spellings() const { return M_spellings; }

  private:
    std::string* M_value;
    ParamChoice::Spellings M_spellings;
};

// Answers whether an option carries the given long name.
class LongNamePredicate {
  public:
    explicit LongNamePredicate(const std::string& long_name) : M_long_name(long_name) {}
    bool operator()(const ParamPtr& param) const;

  private:
    std::string M_long_name;
};

class ParamMap {
  public:
    // Chains registrations: map.add()("port", "p", &port, "")("host", "h", &host, "");
    class Registrar {
      public:
        explicit Registrar(ParamMap& param_map) : M_param_map(param_map) {}

        // A null variable is reported and nothing is registered.
        Registrar& operator()(const std::string& long_name, const std::string& short_name,
                              int* value, const char* description = "");
        Registrar& operator()(const std::string& long_name, const std::string& short_name,
                              double* value, const char* description = "");
        Registrar& operator()(const std::string& long_name, const std::string& short_name,
                              bool* value, const char* description = "");
        Registrar& operator()(const std::string& long_name, const std::string& short_name,
                              std::string* value, const char* description = "");
        Registrar& operator()(const std::string& long_name, const std::string& short_name,
                              const BoolSwitch& value, const char* description = "");
        Registrar& operator()(const std::string& long_name, const std::string& short_name,
                              const Choice& value, const char* description = "");

      private:
        template <typename T>
        Registrar& addTyped(const std::string& long_name, const std::string& short_name, T* value,
                            const char* description);

        ParamMap& M_param_map;
    };

    explicit ParamMap(const std::string& group_name);
    ParamMap(const ParamMap&) = delete;
    ParamMap& operator=(const ParamMap&) = delete;

    const std::string& groupName() const { return M_group_name; }

    Registrar& add() { return M_registrar; }

    // Refuses (with a report on standard error) a null option, an empty long name, a name
    // containing '=' and a long or short name that is already taken; the earlier one stays.
    ParamMap& add(ParamPtr param);

    // Registers every option of the other map, in its order.
    ParamMap& add(ParamMap& other);

    ParamPtr findLongName(const std::string& long_name) const;
    ParamPtr findShortName(const std::string& short_name) const;

    void remove(const std::string& long_name);

    const std::map<std::string, ParamPtr>& longNameMap() const { return M_long_name_map; }

    // The help text; with_default adds the current value of every option.
    std::ostream& printHelp(std::ostream& os, bool with_default) const;

    // One "name<TAB>value" line per option, in registration order.
    std::ostream& printValues(std::ostream& os) const;

  private:
    Registrar M_registrar;
    std::string M_group_name;
    std::vector<ParamPtr> M_parameters;
    std::map<std::string, ParamPtr> M_long_name_map;
    std::map<std::string, ParamPtr> M_short_name_map;
};

// Feeds texts from some source into a registry.
class ParamParser {
  public:
    virtual ~ParamParser() = default;
    virtual bool parse(ParamMap& param_map) = 0;
};

}  // namespace vesk
