class Shape:
    def __init__(self, name):
        self.name = name

class Circle(Shape):
    def __init__(self, radius):
        super().__init__("circle")
        self.radius = radius

    def area(self):
        return round(314159 / 100000 * self.radius * self.radius)

def sends(shape, n):
    return 0 if n == 0 else shape.area() + sends(shape, n - 1)

def timed():
    return sends(Circle(1), 100000)
