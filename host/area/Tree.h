// What an inquiry decoded, as a tree of named values: the JSON document
// writes it as it stands, so that an area says what it found without seeing
// the document's library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace diag {

// The constructors convert: an area writes `tree["port"] = port`, as a JSON
// library would have it.
class Tree {
public:
    enum class Kind { Null, Boolean, Integer, Text, List, Members };

    Tree() = default;
    // cppcheck-suppress noExplicitConstructor
    Tree(std::nullptr_t) {}
    // cppcheck-suppress noExplicitConstructor
    Tree(bool value) : kind_(Kind::Boolean), boolean_(value) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    // cppcheck-suppress noExplicitConstructor
    Tree(T value) : kind_(Kind::Integer), integer_(static_cast<long long>(value)) {}
    // A null text is null.
    // cppcheck-suppress noExplicitConstructor
    Tree(const char* text) : kind_(text != nullptr ? Kind::Text : Kind::Null), text_(text != nullptr ? text : "") {}
    // cppcheck-suppress noExplicitConstructor
    Tree(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
    // cppcheck-suppress noExplicitConstructor
    Tree(const std::vector<std::string>& texts) : kind_(Kind::List) {
        for (const std::string& item : texts) items_.emplace_back(item);
    }
    template <class T>
    // cppcheck-suppress noExplicitConstructor
    Tree(const std::optional<T>& value) {
        if (value) *this = Tree(*value);
    }

    static Tree Members() { return Tree(Kind::Members); }
    static Tree List() { return Tree(Kind::List); }

    // The member of that name, added (null) where there is none yet; a tree
    // that is no object becomes one.
    Tree& operator[](const char* name) {
        if (kind_ != Kind::Members) *this = Members();
        // cppcheck-suppress constVariable ; the member is returned for writing
        for (std::pair<std::string, Tree>& member : members_) {
            if (member.first == name) return member.second;
        }
        members_.emplace_back(name, Tree());
        return members_.back().second;
    }
    void push(Tree item) {
        if (kind_ != Kind::List) *this = List();
        items_.push_back(std::move(item));
    }

    Kind kind() const { return kind_; }
    bool boolean() const { return boolean_; }
    long long integer() const { return integer_; }
    const std::string& text() const { return text_; }
    const std::vector<Tree>& items() const { return items_; }
    const std::vector<std::pair<std::string, Tree>>& members() const { return members_; }

private:
    explicit Tree(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Null;
    bool boolean_ = false;
    long long integer_ = 0;
    std::string text_;
    std::vector<Tree> items_;
    std::vector<std::pair<std::string, Tree>> members_;
};

}  // namespace diag
