// A small JSON reader for the fixture descriptions (objects, arrays, numbers, strings, true,
// false, null); enough for files written by Python's json module.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace MiniJson {

// Tree node whose kind says which field is live: Bool keeps 1 or 0 in number, String keeps text,
// Array keeps items, and Object keeps keys and items at matching indexes.
struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    double number = 0;
    std::string text;
    std::vector<Value> items;       // array elements or object values
    std::vector<std::string> keys;  // object keys, parallel to items

    // Linear search over the keys, so the cost grows with the object's size; a key that appears
    // twice still counts as present.
    bool has(const std::string& key) const {
        for (const std::string& k : keys) {
            if (k == key) return true;
        }
        return false;
    }
    // Returns the first item whose key matches. On no match, or on any non-object value (which has
    // no keys), it returns one shared static Null, so chained lookups such as v["a"]["b"] fall
    // through to Null instead of failing.
    const Value& operator[](const std::string& key) const {
        static const Value missing;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == key) return items[i];
        }
        return missing;
    }
};

// Holds only a reference to the byte buffer, so the buffer must outlive the parser; p is the read
// position, and every method moves it forward.
struct Parser {
    const std::vector<uint8_t>& s;
    size_t p = 0;

    void Space() {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\n' || s[p] == '\r' || s[p] == '\t')) ++p;
    }
    std::string Text() {
        std::string out;
        ++p;  // opening quote
        while (p < s.size() && s[p] != '"') {
            if (s[p] == '\\' && p + 1 < s.size()) {
                ++p;
                const char c = static_cast<char>(s[p]);
                if (c == 'u') {
                    out += static_cast<char>(
                        std::strtol(std::string(s.begin() + p + 1, s.begin() + p + 5).c_str(), nullptr, 16));
                    // With the ++p at the end of the loop, this steps over the u and all four
                    // digits.
                    p += 4;
                } else {
                    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
                }
            } else {
                out += static_cast<char>(s[p]);
            }
            ++p;
        }
        ++p;  // closing quote
        return out;
    }
    // Chooses a branch from the first byte after spaces; at the end of input it returns a Null
    // value.
    Value Parse() {
        Space();
        Value v;
        if (p >= s.size()) return v;
        const char c = static_cast<char>(s[p]);
        if (c == '{' || c == '[') {
            v.kind = c == '{' ? Value::Object : Value::Array;
            ++p;
            // Commas are simply skipped, and either closing bracket ends the container, whichever
            // one opened it.
            for (;;) {
                Space();
                if (p >= s.size()) break;
                if (s[p] == '}' || s[p] == ']') {
                    ++p;
                    break;
                }
                if (s[p] == ',') {
                    ++p;
                    continue;
                }
                if (v.kind == Value::Object) {
                    v.keys.push_back(Text());
                    Space();
                    // Steps over one byte after the key and the spaces, taken to be the colon.
                    ++p;  // ':'
                }
                v.items.push_back(Parse());
            }
        } else if (c == '"') {
            v.kind = Value::String;
            v.text = Text();
        } else if (c == 't' || c == 'f' || c == 'n') {
            v.kind = c == 'n' ? Value::Null : Value::Bool;
            v.number = c == 't' ? 1 : 0;
            // Skips the literal by length alone (5 for false, 4 for true and null) without
            // checking its letters.
            p += c == 'f' ? 5 : 4;
        } else {
            v.kind = Value::Number;
            // Takes the longest run of sign, digit, point and exponent bytes, so "-1.5e3," stops
            // at the comma and gives -1500.
            size_t end = p;
            while (end < s.size() &&
                   std::string("+-0123456789.eE").find(static_cast<char>(s[end])) != std::string::npos) {
                ++end;
            }
            v.number = std::strtod(std::string(s.begin() + p, s.begin() + end).c_str(), nullptr);
            p = end;
        }
        return v;
    }
};

// Reads a single value from the start of the buffer; bytes after it are ignored.
inline Value Parse(const std::vector<uint8_t>& bytes) {
    Parser parser{bytes};
    return parser.Parse();
}

}  // namespace MiniJson
