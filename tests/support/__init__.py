"""What the tests share: fixtures, a scriptable host, the command line's refusals and the
plain-Python yardsticks the native modules are measured against."""
