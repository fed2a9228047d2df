/* Start-up time of whole programs, side by side: every round runs each
 * command once, in an order shuffled anew, so that a machine whose load
 * drifts during the run weighs on all of them alike, and so does what a
 * heavy program leaves behind for the one that runs after it. Each run is
 * timed from spawn to exit with the monotonic clock; standard output goes
 * to /dev/null.
 *
 *   startup [-r rounds] [-w warm-up rounds] 'command args [<file]' ...
 *
 * A command is split at spaces; a last word "<file" gives its standard
 * input, which is /dev/null otherwise. Prints, per command, the median, the
 * quartiles and the fastest run in milliseconds, and the median over the
 * first command's median. A run that fails ends the measurement. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

enum { kMaxCommands = 16, kMaxWords = 16 };

struct command {
  char label[64]; /* the program's name without its directory, and the rest */
  char *words[kMaxWords + 1];
  const char *input;
  double *times;
};

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash == NULL ? path : slash + 1;
}

/* The words of `text`, and a label of them without directories. */
static void split(struct command *c, char *text) {
  int n = 0;
  size_t used = 0;
  c->input = "/dev/null";
  c->label[0] = '\0';
  for (char *word = strtok(text, " "); word != NULL; word = strtok(NULL, " ")) {
    const int is_input = word[0] == '<';
    if (is_input) {
      c->input = word + 1;
    } else if (n < kMaxWords) {
      c->words[n++] = word;
    }
    const char *shown = is_input ? base_name(word + 1) : n == 1 ? base_name(word) : word;
    const int written =
        snprintf(c->label + used, sizeof c->label - used, "%s%s%s", used > 0 ? " " : "", is_input ? "<" : "", shown);
    if (written > 0) used += (size_t)written;
    if (used >= sizeof c->label) used = sizeof c->label - 1;
  }
  c->words[n] = NULL;
}

/* One run; gives its time in seconds, or a negative value when it failed. */
static double run(const struct command *c) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, c->input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const double start = now();
  pid_t pid;
  int status = -1;
  const int spawned = posix_spawnp(&pid, c->words[0], &actions, NULL, c->words, environ);
  if (spawned == 0) waitpid(pid, &status, 0);
  const double end = now();
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? end - start : -1.0;
}

static int by_value(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double at(const double *sorted, int n, double fraction) { return sorted[(int)(fraction * (n - 1) + 0.5)]; }

int main(int argc, char **argv) {
  int rounds = 500, warm_up = 20, count = 0;
  struct command commands[kMaxCommands];
  for (int a = 1; a < argc; ++a) {
    if (strcmp(argv[a], "-r") == 0 && a + 1 < argc) {
      rounds = atoi(argv[++a]);
    } else if (strcmp(argv[a], "-w") == 0 && a + 1 < argc) {
      warm_up = atoi(argv[++a]);
    } else if (count < kMaxCommands) {
      split(&commands[count], strdup(argv[a]));
      ++count;
    }
  }
  if (count == 0 || rounds < 1) {
    fprintf(stderr, "usage: startup [-r rounds] [-w warm-up rounds] 'command args [<file]' ...\n");
    return 2;
  }
  for (int i = 0; i < count; ++i) commands[i].times = malloc(sizeof(double) * (size_t)rounds);
  int order[kMaxCommands];
  for (int i = 0; i < count; ++i) order[i] = i;
  srand(1998);
  for (int r = -warm_up; r < rounds; ++r) {
    for (int k = count - 1; k > 0; --k) {
      const int j = rand() % (k + 1);
      const int swapped = order[k];
      order[k] = order[j];
      order[j] = swapped;
    }
    for (int k = 0; k < count; ++k) {
      const int i = order[k];
      const double t = run(&commands[i]);
      if (t < 0) {
        fprintf(stderr, "startup: '%s' failed\n", commands[i].label);
        return 1;
      }
      if (r >= 0) commands[i].times[r] = t;
    }
  }
  double first = 0;
  printf("%-40s %9s %19s %9s %7s\n", "command", "median", "quartiles", "fastest", "ratio");
  for (int i = 0; i < count; ++i) {
    double *t = commands[i].times;
    qsort(t, (size_t)rounds, sizeof *t, by_value);
    const double median = at(t, rounds, 0.5);
    if (i == 0) first = median;
    printf("%-40.40s %6.3f ms  %6.3f..%6.3f ms %6.3f ms %6.2f\n", commands[i].label, median * 1e3,
           at(t, rounds, 0.25) * 1e3, at(t, rounds, 0.75) * 1e3, t[0] * 1e3, median / first);
  }
  return 0;
}
