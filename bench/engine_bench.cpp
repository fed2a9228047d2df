// Engine benchmarks: one line through compile_line and evaluate, the way the
// main loop runs it, for each kind of typical line and for all of them in
// turn; and format_result on its own. One iteration is one line (or one
// result), so the reported time per iteration is the time per line.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/main_loop.h"
#include "driver/settings.h"
#include "engine/compiler.h"
#include "engine/interpreter.h"
#include "engine/tokens.h"
#include "engine/value_store.h"

namespace {

using namespace vazez;

struct LineCase {
  const char* name;
  const char* line;
  bool degrees = false;
  // Run once before timing, so that the variables the line reads have values.
  std::vector<const char*> prelude = {};
};

const std::vector<LineCase> line_cases = {
    {"arithmetic", "1+2*3-4/5"},
    {"arithmetic_brackets", "(1.5+2.25)*(3-4.75)/7+2^10"},
    {"integer_divide_mod", "1000\\7+1000 MOD 7+1000%9"},
    {"functions_rad", "SIN 0.5+COS(0.25)*TAN 0.1"},
    {"functions_deg", "SIN 30+COS(60)*TAN 45", true},
    {"inverse_deg", "ASIN 0.5+ATAN(1)", true},
    {"exp_log_root", "SQR(2)+LN 10+EXP 1.5+LOG 1000"},
    {"letter_assignment", "X=A*2+B", false, {"A=12.5", "B=4"}},
    {"named_assignment", "TOTAL=PRINCIPAL*(1+RATE)^10", false, {"PRINCIPAL=1000", "RATE=0.05"}},
    {"unset_name", "COUNT+1"},  // created at 0, dropped again by compact_names
    {"hexadecimal", "0x1F+&HFF*2-0xABCD"},
    {"comma_literal", "1,234,567.5-987,654.25"},
    {"syntax_error", "1+*2"},
    {"run_error", "LN 0+1"},
};

// A clean value store: no names, letters zero, constants in place.
void reset_state() {
  for (double& v : value_table) v = 0.0;
  reset_names();
  put_constants();
  error_code = kNoError;
  settings.degree_mode = 0;
  settings.hex_mode = 0;
  result_format = settings.double_format;
}

CodeArea code{};

// One turn of the main loop without reading or showing.
double run_line(const char* line) {
  error_code = kNoError;
  const std::int16_t count = compile_line(line, code);
  // The main loop goes on to the next line here, names created so far kept.
  if (error_code != kNoError) return 0.0;
  error_code = kNoError;
  angle_factor = settings.degree_mode != 0 ? kDegreeFactor : 1.0;
  const double value = evaluate(code.data(), count);
  if (error_code == kNoError) value_table[kLastResultSlot] = value;
  compact_names();
  return value;
}

void prepare(const LineCase& c) {
  reset_state();
  settings.degree_mode = c.degrees ? 1 : 0;
  for (const char* line : c.prelude) run_line(line);
}

void bm_line(benchmark::State& state, const LineCase& c) {
  prepare(c);
  for (auto _ : state) benchmark::DoNotOptimize(run_line(c.line));
  state.SetItemsProcessed(state.iterations());
  reset_state();
}

// Every case's line in turn, each in its own angle mode; the variables of
// all preludes set up once.
void bm_mix(benchmark::State& state) {
  reset_state();
  for (const LineCase& c : line_cases) {
    for (const char* line : c.prelude) run_line(line);
  }
  const std::size_t n = line_cases.size();
  std::size_t i = 0;
  for (auto _ : state) {
    const LineCase& c = line_cases[i];
    settings.degree_mode = c.degrees ? 1 : 0;
    benchmark::DoNotOptimize(run_line(c.line));
    if (++i == n) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  reset_state();
}

// Results of every shape: plain integers, fractions, exponents of two and
// three digits, negatives, values beyond the hexadecimal range.
constexpr std::array<double, 8> format_values{
    3.0, 0.1 + 0.2, 1.0 / 3.0, -2.5e100, 6.02214076e23, 1e-300, 4294967296.0 * 3 + 255, -1234567.875,
};

void bm_format(benchmark::State& state, std::int16_t hex_mode) {
  reset_state();
  settings.hex_mode = hex_mode;
  char text[kResultTextSize];
  std::size_t i = 0;
  for (auto _ : state) {
    format_result(format_values[i], text);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
    if (++i == format_values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  reset_state();
}

}  // namespace

int main(int argc, char** argv) {
  for (const LineCase& c : line_cases) {
    benchmark::RegisterBenchmark((std::string("line/") + c.name).c_str(), bm_line, c);
  }
  benchmark::RegisterBenchmark("line/mix", bm_mix);
  benchmark::RegisterBenchmark("format_result/decimal", bm_format, std::int16_t{0});
  benchmark::RegisterBenchmark("format_result/hexadecimal", bm_format, std::int16_t{1});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
