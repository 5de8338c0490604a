"""The results files the benchmark scripts write: a line a run, "LABEL SECONDS MAX_RSS_KB"."""
from collections import defaultdict


def read_results(path):
    """Every run's seconds by label, and the peak resident memory (KiB) of each label's runs."""
    times = defaultdict(list)
    peaks = defaultdict(int)
    with open(path) as f:
        for line in f:
            label, seconds, rss = line.split()
            times[label].append(float(seconds))
            peaks[label] = max(peaks[label], int(rss))
    return times, peaks
