def row(i, j):
    if j != 0:
        print(j)
        row(i, j - 1)

def rows(i):
    if i != 0:
        row(i, 1000)
        rows(i - 1)

def timed():
    return rows(1000)
