/* The least any filter that echoes a line and prints a number for it can do:
 * read the line, echo it, convert its first number with strtod and print that
 * as the calculator prints a result ("%.16G", three-digit exponent, right-
 * aligned in 40 columns). compare.sh measures vazez /F against it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* "1E+05" -> "1E+005", as the calculator shows exponents. */
static void widen_exponent(char *text) {
  char *e = strchr(text, 'E');
  if (e == NULL) return;
  char *digits = e + 2;
  const size_t count = strlen(digits);
  if (count >= 3) return;
  const size_t pad = 3 - count;
  memmove(digits + pad, digits, count + 1);
  memset(digits, '0', pad);
}

int main(void) {
  char line[128];
  char text[42];
  while (fgets(line, 127, stdin) != NULL) {
    const size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    printf("%s\n", line);
    const char *p = line;
    while (*p != '\0' && !(*p >= '0' && *p <= '9') && *p != '.') ++p;
    const double value = strtod(p, NULL);
    snprintf(text, sizeof text, "%.16G", value);
    widen_exponent(text);
    printf("%40.40s\n", text);
  }
  return 0;
}
