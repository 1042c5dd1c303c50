def build(n):
    return None if n == 0 else (n, build(n - 1))

def sum_of(l):
    return 0 if l is None else l[0] + sum_of(l[1])

def timed():
    return sum_of(build(100000))
