"""The carryon binary under test: an absolute path, set once by the entry
point before any run starts."""

path = None
