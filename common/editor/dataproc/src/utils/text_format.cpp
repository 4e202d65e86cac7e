#include "dataproc/src/utils/text_format.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <sstream>

namespace dataproc {
namespace {

std::string fixedText(float value, int precision) {
  std::ostringstream os;
  os << std::fixed << std::setprecision(precision) << value;
  return os.str();
}

}  // namespace

std::string to_lower_copy(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string format_fixed(float value, int decimals) {
  std::string text = fixedText(value, decimals);
  const size_t point = text.find('.');
  if (point == std::string::npos || decimals < 0) return text;
  if (decimals == 0 || text.compare(point + 1, std::string::npos, std::string(size_t(decimals), '0')) == 0) {
    text.resize(point);
  }
  return text;
}

std::string format_trimmed(float value, int decimals) {
  std::string text = fixedText(value, std::max(decimals, 0));
  const size_t point = text.find('.');
  if (point != std::string::npos) {
    const size_t last = text.find_last_not_of('0');
    text.resize(last == point ? point : last + 1);
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace dataproc
