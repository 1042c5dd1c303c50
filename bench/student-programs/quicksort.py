# Lists as the student's are: cons cells (pairs), None the empty list.
def next_random(x):
    return x * 1103 - 65521 * ((x * 1103) // 65521)

def randoms(n, x):
    return None if n == 0 else (x, randoms(n - 1, next_random(x)))

def smaller(p, l):
    if l is None:
        return None
    if l[0] < p:
        return (l[0], smaller(p, l[1]))
    return smaller(p, l[1])

def not_smaller(p, l):
    if l is None:
        return None
    if l[0] < p:
        return not_smaller(p, l[1])
    return (l[0], not_smaller(p, l[1]))

def join(a, b):
    return b if a is None else (a[0], join(a[1], b))

def quicksort(l):
    if l is None:
        return None
    return join(quicksort(smaller(l[0], l[1])), (l[0], quicksort(not_smaller(l[0], l[1]))))

def check_sum(l):
    return 0 if l is None else l[0] + check_sum(l[1])

def timed():
    return check_sum(quicksort(randoms(10000, 12345)))
