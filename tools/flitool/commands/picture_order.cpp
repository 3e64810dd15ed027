/*
 * Orders file names by walking two of them side by side, taking each pair of digit runs as whole
 * numbers and other characters one by one. Both the sort and the search for a contradicting pair
 * rest on that one comparison.
 */
#include "commands/picture_order.h"

#include <algorithm>
#include <cctype>

namespace {

// isdigit is undefined for a negative char, which a non-ASCII byte can be.
bool digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// -1, 0 or 1 as the digit runs a[i..) and b[j..) compare by value; both indices move past them.
int compare_numbers(const std::string& a, size_t& i, const std::string& b, size_t& j) {
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    const size_t a_start = i, b_start = j;
    while (i < a.size() && digit(a[i])) ++i;
    while (j < b.size() && digit(b[j])) ++j;
    const size_t a_length = i - a_start, b_length = j - b_start;
    // With leading zeros skipped, the longer run is the larger number: 10 beats 2 by length alone.
    // Nothing is converted, so no run is too long.
    if (a_length != b_length) return a_length < b_length ? -1 : 1;
    const int c = a.compare(a_start, a_length, b, b_start, b_length);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string without_digits(const std::string& name) {
    std::string text;
    for (char c : name)
        if (!digit(c)) text += c;
    return text;
}

}  // namespace

bool numbers_before(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            if (const int c = compare_numbers(a, i, b, j)) return c < 0;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // The name that ends first comes first: "frame" before "frame2".
    if (i < a.size() || j < b.size()) return j < b.size();
    return a < b;  // equal numbers written differently: by their characters
}

void sort_by_numbers(std::vector<std::string>* names) {
    std::stable_sort(names->begin(), names->end(), numbers_before);
}

std::optional<std::pair<std::string, std::string>> numbers_out_of_order(
    const std::vector<std::string>& names) {
    for (size_t k = 0; k + 1 < names.size(); ++k) {
        const std::string& a = names[k];
        const std::string& b = names[k + 1];
        // Equal names are not before each other, so duplicates pass.
        if (numbers_before(b, a) && without_digits(a) == without_digits(b))
            return std::make_pair(a, b);
    }
    return std::nullopt;
}
